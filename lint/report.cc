// The diagnostics report and the reading of files, as the generator reads
// them.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>

#include "core.h"
#include "lint.h"

// Gathers diagnostics in one global report, prints them, and reads the files they are about. `add`
// stores a diagnostic under the index that `file` gives its path; `print` sorts what is kept and
// hands it to a DiagnosticWriter, so it belongs after the last `add`. `read_file` prefers a text
// given to `hold_text` over the one on disk, and adds a diagnostic when it fails. The other
// functions work on places, digits, UTF-8 and JSON strings.
Report report;

// The index is the size of `paths_` before the push. `paths_` and `files_` grow together, so one
// index serves both. Paths are compared as written: two spellings of one file get two indexes.
int Report::file(const std::string& path) {
  auto [it, fresh] = index_.emplace(path, static_cast<int>(paths_.size()));
  if (fresh) {
    paths_.push_back(path);
    files_.emplace_back();
  }
  return it->second;
}

namespace {

constexpr std::size_t FLUSH_SIZE = 65536;

// `seq` differs for each stored diagnostic, so there are no ties and std::sort, though not stable,
// keeps the order of adding within a line.
bool before(const Diagnostic& a, const Diagnostic& b) {
  return a.at.line != b.at.line ? a.at.line < b.at.line : a.seq < b.seq;
}

// One buffer for all lines: a write per diagnostic part would cost a system
// call each, standard error being unbuffered.
class GnuWriter : public DiagnosticWriter {
 public:
  explicit GnuWriter(std::FILE* strm) : strm_(strm) {}

  void diagnostic(const std::string& path, const Diagnostic& d) override {
    append_line(path, d.at, rule_info(d.rule).kind, d.text);
    for (const Note& n : d.notes)
      append_line(report.path(n.at.file), n.at, Kind::kNote, n.text);
    if (out_.size() >= FLUSH_SIZE) flush();
  }

  void dropped(const std::string& path, std::size_t count) override {
    out_ += path + ": note: " + std::to_string(count) +
            " more diagnostics not shown; --all shows every one\n";
  }

  void finish() override { flush(); }

 private:
  void append_line(const std::string& path, const Place& at, Kind kind,
                   const std::string& text) {
    out_ += path;
    out_ += ':';
    out_ += std::to_string(at.line);
    // Column 0 stands for no column, and the place is then the line alone.
    if (at.column != 0) out_ += ':' + std::to_string(at.column);
    out_ += ": ";
    out_ += kind_name(kind);
    out_ += ": ";
    out_ += text;
    out_ += '\n';
  }

  // Standard error is where the diagnostics go; nothing is left to report a
  // failed write to.
  void flush() {
    (void)std::fwrite(out_.data(), 1, out_.size(), strm_);
    out_.clear();
  }

  std::FILE* strm_;
  std::string out_;
};

}  // namespace

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::kError:
      return "error";
    case Kind::kWarning:
      return "warning";
    case Kind::kNote:
      break;
  }
  return "note";
}

std::unique_ptr<DiagnosticWriter> gnu_writer(std::FILE* strm) {
  return std::make_unique<GnuWriter>(strm);
}

// Keeps the first `limit_` by line, so that memory stays bounded however
// many diagnostics one file gives.
void Report::trim(FileDiagnostics& d) const {
  // Needs more than `limit_` elements, which both callers check. nth_element leaves the kept ones
  // in no particular order, so print_file sorts after trimming.
  auto last = d.kept.begin() + static_cast<std::ptrdiff_t>(limit_);
  std::nth_element(d.kept.begin(), last, d.kept.end(), before);
  d.dropped += d.kept.size() - limit_;
  d.kept.resize(limit_);
}

// The reference lets the caller complete the diagnostic, but use it before the next `add`: that
// may move or drop stored elements, or overwrite the muted one.
Diagnostic& Report::add(Place at, Rule rule, std::string text) {
  std::string subject = subject_;
  if (subject_part_) {
    subject += '/';
    subject += *subject_part_;
  }
  Diagnostic diag{at, rule, std::move(text), {}, added_++, std::move(subject),
                  {}};
  // A muted diagnostic is neither counted nor kept; it is parked in a member so that the caller
  // still has something to write to.
  if (muted_) {
    muted_diagnostic_ = std::move(diag);
    return muted_diagnostic_;
  }
  Kind kind = rule_info(rule).kind;
  if (kind == Kind::kError) ++errors_;
  if (kind == Kind::kWarning) ++warnings_;
  FileDiagnostics& d = files_[at.file];
  // Trimming at twice the limit spreads its cost over many adds: with a limit of 100, the add that
  // finds 200 cuts them to 100 and then stores its own. A limit of 0 keeps everything.
  if (limit_ > 0 && d.kept.size() >= 2 * limit_) trim(d);
  d.kept.push_back(std::move(diag));
  return d.kept.back();
}

void Report::print_file(int file, DiagnosticWriter& out) {
  FileDiagnostics& d = files_[file];
  if (limit_ > 0 && d.kept.size() > limit_) trim(d);
  std::sort(d.kept.begin(), d.kept.end(), before);
  for (const Diagnostic& diag : d.kept) out.diagnostic(paths_[file], diag);
  if (d.dropped > 0) out.dropped(paths_[file], d.dropped);
}

void Report::print(DiagnosticWriter& out) {
  std::vector<int> order(paths_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // Sorting indexes leaves `paths_` and `files_` in step, and makes the output independent of the
  // order in which files were met.
  std::sort(order.begin(), order.end(),
            [this](int a, int b) { return paths_[a] < paths_[b]; });
  for (int index : order) print_file(index, out);
  out.finish();
}

Place place_in(std::string_view text, int file, LineNo line,
               std::string_view word) {
  if (word.empty()) return {file, line};
  // `word` must be a view into `text`, as its offset comes from the two pointers. For "cd" in
  // "a\nbcd" the offset is 3, the line starts at 2, and the columns are 2 to 4, the end being one
  // past the word.
  auto offset = static_cast<std::size_t>(word.data() - text.data());
  std::size_t newline = text.rfind('\n', offset == 0 ? 0 : offset - 1);
  std::size_t start =
      newline == std::string_view::npos || newline >= offset ? 0 : newline + 1;
  auto column = static_cast<std::uint32_t>(offset - start + 1);
  return {file, line, column, column + static_cast<std::uint32_t>(word.size())};
}

std::string in_quotes(std::string_view s) { return "'" + std::string(s) + "'"; }

// The number is added only where the word does not already show it: "3" with 3 stays "3",
// "warning" with 4 becomes "warning (4)".
std::string severity_shown(std::string_view word, int code) {
  std::string value = std::to_string(code);
  return word == value ? value : std::string(word) + " (" + value + ")";
}

void append_hex(std::string& out, unsigned char byte, bool upper) {
  static constexpr char DIGITS[] = "0123456789abcdef0123456789ABCDEF";
  const char* digits = upper ? DIGITS + 16 : DIGITS;
  out += digits[byte >> 4];
  out += digits[byte & 0xF];
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int octal_digit(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

// The ranges of the second byte are narrower after E0, ED, F0 and F4, which
// keeps out overlong forms, surrogates and code points past U+10FFFF.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  // Reading past the end gives 0, which is no continuation byte, so a sequence cut short is
  // refused without separate length checks. `i` itself must lie inside `s`.
  auto at = [&s](std::size_t k) {
    return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u;
  };
  unsigned lead = at(i);
  if (lead < 0x80) return 1;
  std::size_t len = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
  if (len == 0) return 0;
  unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  // For example ED A0 80, which would be the surrogate U+D800, gives 0 because A0 is above 9F.
  unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (at(i + 1) < low || at(i + 1) > high) return 0;
  for (std::size_t k = 2; k < len; ++k)
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  return len;
}

// JSON wants UTF-8: a byte that is not part of it becomes U+FFFD, as a
// reader of the file would show it, written as its escape.
void append_json_string(std::string& out, std::string_view s) {
  out += '"';
  std::size_t plain = 0;  // where the bytes not yet appended start
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (is_unquoted(c)) {
      ++i;
      continue;
    }
    std::size_t n = c >= 0x80 ? utf8_sequence(s, i) : 1;
    if (n > 1) {
      i += n;
      continue;
    }
    // Bytes that need no escape are copied as a run, here up to the one that ended it. In a"b the
    // quote at 1 first flushes "a", and the "b" follows after the loop.
    out.append(s.data() + plain, i - plain);
    if (n == 0) {
      out += "\\ufffd";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += "\\u00";
      append_hex(out, c);
    }
    plain = ++i;
  }
  out.append(s.data() + plain, s.size() - plain);
  out += '"';
}

// Starts with a comma, so another member must come before it. An empty reason is written as true,
// a given one as a string.
void append_json_deprecated(std::string& out,
                            const std::optional<std::string>& deprecated) {
  if (!deprecated) return;
  out += ", \"deprecated\": ";
  if (deprecated->empty())
    out += "true";
  else
    append_json_string(out, *deprecated);
}

std::string as_catalogued(std::string_view s) {
  // ASCII, as most names and texts are, stands as it is.
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  std::string out(s.substr(0, i));
  if (i == s.size()) return out;
  out.reserve(s.size());
  while (i < s.size()) {
    std::size_t len = utf8_sequence(s, i);
    out += len > 0 ? s.substr(i, len) : "\xEF\xBF\xBD";
    // An invalid byte has length 0; without the minimum of 1 the loop would not end.
    i += std::max<std::size_t>(len, 1);
  }
  return out;
}

bool is_identifier(std::string_view s) {
  if (s.empty() || !is_identifier_start(s[0])) return false;
  return std::all_of(s.begin() + 1, s.end(), is_identifier_char);
}

namespace {

std::map<std::string, std::string>& held_texts() {
  static std::map<std::string, std::string> held;
  return held;
}

// Purely lexical, so the file need not exist and symbolic links are not resolved. "src/../a.err"
// and "a.err" get the same key.
std::string absolute_path(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return (ec ? std::filesystem::path(path) : p).lexically_normal().string();
}

}  // namespace

void hold_text(const std::string& path, std::optional<std::string> text) {
  if (text)
    held_texts()[absolute_path(path)] = std::move(*text);
  else
    held_texts().erase(absolute_path(path));
}

// As in the generator, a read that fails is not taken for the end of the
// file.
std::optional<std::string> read_file(const std::string& path) {
  if (!held_texts().empty()) {
    auto it = held_texts().find(absolute_path(path));
    if (it != held_texts().end()) return it->second;
  }
  int err = 0;
  InStream in = open_readable(path, err);
  if (!in) {
    report.add({report.file(path), 1}, Rule::kUnreadableFile,
               std::string("cannot open: ") + std::strerror(err));
    return std::nullopt;
  }
  std::string text;
  if (!read_whole(in.get(), text)) {
    report.add({report.file(path), 1}, Rule::kUnreadableFile,
               std::string("cannot read: ") + std::strerror(errno));
    return std::nullopt;
  }
  return text;
}
