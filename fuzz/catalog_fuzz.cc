// libFuzzer target: the catalogue writers. The input is a definition file,
// or a registry, a line "--" and a definition file; a file that reads
// without an error goes through every format. The JSON document must parse
// strictly, its strings as UTF-8, and serve tarvex-lint as the baseline of
// the same file, which then reports no error; every row of a Markdown table
// must have its four cells; and the template must pass msgfmt -c where
// msgfmt is installed.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "baseline.h"
#include "catalog.h"

namespace {

// Used when the input has no separator line, so that a definition file alone still finds numbers
// for these names.
const char* const DEFAULT_REGISTRY =
    ".define A 1\n.define B 2\n.define FileIO 3\n.define Net 4\n"
    ".define F 5\n.define X 6\n";

// A strict JSON parser that only says whether the whole text is one value.
class Json {
 public:
  // Keeps a view, not a copy, so the text must outlive the parser.
  explicit Json(std::string_view s) : s_(s) {}
  // Blanks may surround the value, but anything else left over fails: for "1 2" the value ends at
  // 1 and the position stops at 2, short of the size 3.
  bool document() {
    blanks();
    if (!value()) return false;
    blanks();
    return at_ == s_.size();
  }

 private:
  bool more() const { return at_ < s_.size(); }
  // The end of the text reads as NUL, which starts no token, so callers can test a character
  // without a bounds check.
  char peek() const { return more() ? s_[at_] : '\0'; }
  void blanks() {
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' ||
                      peek() == '\r'))
      ++at_;
  }
  bool word(std::string_view w) {
    if (s_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }
  bool value() {
    // Arrays and objects recurse through here, so the limit bounds the stack: 64 nested values
    // pass, the 65th fails. A failure returns without restoring the depth because it ends the
    // whole parse.
    if (++depth_ > 64) return false;
    bool ok = false;
    switch (peek()) {
      case '{':
        ok = members('}', true);
        break;
      case '[':
        ok = members(']', false);
        break;
      case '"':
        ok = string();
        break;
      case 't':
        ok = word("true");
        break;
      case 'f':
        ok = word("false");
        break;
      case 'n':
        ok = word("null");
        break;
      default:
        // The end of the text and stray characters also land here and fail for want of a digit.
        ok = number();
    }
    --depth_;
    return ok;
  }
  bool members(char close, bool object) {
    ++at_;
    blanks();
    // Empty brackets are accepted only here, before the loop. After a comma a value or key must
    // follow, so "[1,]" fails.
    if (peek() == close) return ++at_, true;
    for (;;) {
      blanks();
      if (object) {
        if (!string()) return false;
        blanks();
        if (peek() != ':') return false;
        ++at_;
        blanks();
      }
      if (!value()) return false;
      blanks();
      if (peek() == close) return ++at_, true;
      if (peek() != ',') return false;
      ++at_;
    }
  }
  bool digits() {
    std::size_t from = at_;
    while (peek() >= '0' && peek() <= '9') ++at_;
    return at_ > from;
  }
  bool number() {
    if (peek() == '-') ++at_;
    // A leading zero stands alone: "01" stops after the 0, and the caller then fails on the 1.
    if (peek() == '0')
      ++at_;
    else if (!digits())
      return false;
    if (peek() == '.' && (++at_, !digits())) return false;
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      if (!digits()) return false;
    }
    return true;
  }
  // UTF-8 as RFC 3629 has it: no overlong forms, surrogates or code points
  // past U+10FFFF.
  bool utf8() {
    // Past the end this gives 0, which is no continuation byte, so a cut sequence fails below.
    auto byte = [this](std::size_t k) {
      return at_ + k < s_.size() ? static_cast<unsigned char>(s_[at_ + k])
                                 : 0u;
    };
    unsigned lead = byte(0);
    std::size_t len = lead >= 0xC2 && lead <= 0xDF   ? 2
                      : lead >= 0xE0 && lead <= 0xEF ? 3
                      : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                     : 0;
    if (len == 0) return false;
    // The shift leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or
    // four bytes. E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
    std::uint32_t cp = lead & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
      if ((byte(k) & 0xC0) != 0x80) return false;
      cp = cp << 6 | (byte(k) & 0x3F);
    }
    // The smallest code point that needs this length; E0 80 80 decodes to 0, below 0x800, and is
    // refused as overlong.
    std::uint32_t least = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    at_ += len;
    return true;
  }
  bool string() {
    if (peek() != '"') return false;
    for (++at_; more();) {
      auto c = static_cast<unsigned char>(s_[at_]);
      if (c == '"') return ++at_, true;
      if (c < 0x20) return false;
      if (c >= 0x80) {
        // On success utf8() has already moved past the sequence, so the loop must not advance
        // again.
        if (!utf8()) return false;
        continue;
      }
      ++at_;
      if (c != '\\') continue;
      char e = peek();
      // A backslash at the very end moves the position one past the size, but the NUL just read
      // fails below before the text is indexed again.
      ++at_;
      if (e == 'u') {
        for (int k = 0; k < 4; ++k, ++at_)
          if (!std::isxdigit(static_cast<unsigned char>(peek()))) return false;
      } else if (std::string_view("\"\\/bfnrt").find(e) ==
                     std::string_view::npos ||
                 e == '\0') {
        return false;
      }
    }
    return false;
  }

  std::string_view s_;
  std::size_t at_ = 0;
  int depth_ = 0;
};

// Each row of a table has its four cells: five bars that no backslash
// escapes.
bool rows_whole(const std::string& page) {
  std::size_t start = 0;
  while (start < page.size()) {
    std::size_t end = page.find('\n', start);
    // Every line, the last included, must end in a newline; an empty page passes.
    if (end == std::string::npos) return false;
    std::string_view line(page.data() + start, end - start);
    start = end + 1;
    if (line.empty() || line[0] != '|') continue;
    int bars = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      // Skips the escaped character too, so "\|" adds no bar, while the bar in "\\|" counts.
      if (line[i] == '\\')
        ++i;
      else if (line[i] == '|')
        ++bars;
    }
    // The count alone would accept "| a | b | c | d | e", which has five bars but an unclosed
    // fifth cell.
    if (bars != 5 || line.back() != '|') return false;
  }
  return true;
}

const std::string& work_dir() {
  // Made once per process; later inputs overwrite the files in it.
  static const std::string dir = [] {
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char name[] = "/tmp/catalog_fuzz.XXXXXX";
    if (!mkdtemp(name)) std::abort();
    std::string d = name;
    if (mkdir((d + "/reg").c_str(), 0700) != 0) std::abort();
    return d;
  }();
  return dir;
}

void write_file(const std::string& path, std::string_view text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!f) std::abort();
}

// The release file the README has users write, read back as the baseline of
// the definitions it was written from.
void check_round_trip(const std::string& json, const LintSettings& settings,
                      const std::string& file) {
  const std::string path = work_dir() + "/base.json";
  write_file(path, json);
  std::string problem;
  std::optional<Baseline> base = read_baseline(path, problem);
  if (!base) {
    std::fprintf(stderr, "the baseline refuses the catalogue: %s\n",
                 problem.c_str());
    std::abort();
  }
  report = Report();
  Registry reg = read_registry(settings.regdir, false);
  DefinitionRun run(settings, reg);
  BaselineCheck check(*base, BaselineScope::kAll);
  run.lint(file, check.sinks(reg));
  check.finish();
  if (report.errors() > 0) {
    report.print(*gnu_writer(stderr));
    std::abort();
  }
}

bool have_msgfmt() {
  static const bool have = access("/usr/bin/msgfmt", X_OK) == 0;
  return have;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view registry = DEFAULT_REGISTRY;
  std::size_t cut = input.find("\n--\n");
  if (cut != std::string_view::npos) {
    registry = input.substr(0, cut);
    input.remove_prefix(cut + 4);
  }
  const std::string& dir = work_dir();
  write_file(dir + "/reg/tarvex_t", registry);
  write_file(dir + "/d.err", input);
  report = Report();
  LintSettings settings;
  settings.regdir = dir + "/reg";
  Catalog catalog = read_catalog(settings, {dir + "/d.err"});
  if (report.errors() > 0) return 0;

  std::string json;
  write_json(json, catalog);
  if (!Json(json).document()) std::abort();
  check_round_trip(json, settings, dir + "/d.err");

  std::string page;
  write_markdown(page, catalog);
  if (!rows_whole(page)) std::abort();

  std::string pot;
  write_pot(pot, catalog);
  if (have_msgfmt()) {
    write_file(dir + "/d.pot", pot);
    std::string check =
        "msgfmt -c -o /dev/null " + dir + "/d.pot 2>" + dir + "/msgfmt.log";
    if (std::system(check.c_str()) != 0) std::abort();
  }
  return 0;
}
