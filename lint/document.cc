// What the writers of a whole report as one document share (SARIF, Code
// Quality): where a file is as code scanning names it, the fingerprint that
// keeps a finding the same one from run to run, and the writing out.
#include "document.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t FLUSH_SIZE = 65536;

// The working directory once a run, as a path with '/' between its parts.
const fs::path& working_directory() {
  static const fs::path cwd = [] {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    return ec ? fs::path() : p.lexically_normal();
  }();
  return cwd;
}

// FNV-1a, 64 bits: the same on every machine and in every release, as a
// fingerprint must be, which a hash keyed afresh in each run is not.
std::uint64_t fnv1a(std::string_view s,
                    std::uint64_t h = 0xcbf29ce484222325ULL) {
  for (char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

std::string hex64(std::uint64_t h) {
  std::string out;
  for (int shift = 56; shift >= 0; shift -= 8)
    append_hex(out, static_cast<unsigned char>(h >> shift));
  return out;
}

}  // namespace

SourcePath source_path(const std::string& path) {
  fs::path p = fs::path(path).lexically_normal();
  const fs::path& cwd = working_directory();
  if (p.is_absolute() && !cwd.empty()) {
    fs::path rel = p.lexically_relative(cwd);
    if (!rel.empty() && *rel.begin() != "..")
      return {rel.generic_string(), true};
  }
  return {p.generic_string(), !p.is_absolute()};
}

// A ':' of the path is percent-encoded, so that it cannot pass for a
// scheme, but for a drive letter's.
std::string path_uri(const SourcePath& path) {
  const std::string& s = path.path;
  bool drive = !path.relative && s.size() >= 2 && s[1] == ':' &&
               std::isalpha(static_cast<unsigned char>(s[0])) != 0;
  std::string uri = path.relative           ? ""
                    : s.rfind("//", 0) == 0 ? "file:"
                    : drive                 ? "file:///"
                                            : "file://";
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    bool plain = (c < 0x80 && std::isalnum(c) != 0) ||
                 (c != '\0' && std::strchr("/-._~", c) != nullptr) ||
                 (drive && i == 1);
    if (plain) {
      uri += s[i];
    } else {
      uri += '%';
      append_hex(uri, c, true);
    }
  }
  return uri;
}

Kind effective_kind(const Diagnostic& d, const RunOutcome& run) {
  Kind kind = rule_info(d.rule).kind;
  return run.werror && kind == Kind::kWarning ? Kind::kError : kind;
}

std::string Fingerprints::next(const SourcePath& path, const Diagnostic& d) {
  return next(path, rule_info(d.rule).id, d.subject);
}

// The parts are joined with NUL bytes, which none of them holds, so that
// no two sets of parts join alike.
std::string Fingerprints::next(const SourcePath& path, std::string_view what,
                               std::string_view subject) {
  std::string key(what);
  key += '\0';
  key += path.path;
  key += '\0';
  key += subject;
  std::size_t occurrence = seen_[key]++;
  key += '\0';
  key += std::to_string(occurrence);
  return hex64(fnv1a(key));
}

void DocumentOut::flush(bool all) {
  if (!all && out_.size() < FLUSH_SIZE) return;
  if (std::fwrite(out_.data(), 1, out_.size(), strm_) != out_.size())
    failed_ = true;
  out_.clear();
  if (failed_ || std::fflush(strm_) != 0)
    fatal(std::string("tarvex-lint: cannot write the ") + what_ + ": " +
          std::strerror(errno) + "\n");
}
