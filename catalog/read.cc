// The model of the definitions read, built from what tarvex-lint's reader
// sees, so that the catalogue lists what tarvex generates; and the decoding
// of message texts as a C compiler decodes them.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <utility>

#include "ErrFac.h"
#include "catalog.h"

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }

void put_utf8(std::string& out, std::uint32_t cp) {
  auto byte = [&out](std::uint32_t b) { out += static_cast<char>(b); };
  if (cp < 0x80) {
    byte(cp);
  } else if (cp < 0x800) {
    byte(0xC0 | (cp >> 6));
    byte(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    byte(0xE0 | (cp >> 12));
    byte(0x80 | ((cp >> 6) & 0x3F));
    byte(0x80 | (cp & 0x3F));
  } else {
    byte(0xF0 | ((cp >> 18) & 0x07));
    byte(0x80 | ((cp >> 12) & 0x3F));
    byte(0x80 | ((cp >> 6) & 0x3F));
    byte(0x80 | (cp & 0x3F));
  }
}

// Up to `most` digits of base 8 or 16 from lit[i], moving i past them. The
// value wraps, which keeps the low eight bits that a char takes of it right.
std::uint32_t digits_value(std::string_view lit, std::size_t& i, int base,
                           std::size_t most) {
  std::uint32_t value = 0;
  for (std::size_t n = 0; n < most && i < lit.size(); ++n, ++i) {
    int d =
        base == 8 ? (is_octal(lit[i]) ? lit[i] - '0' : -1) : hex_digit(lit[i]);
    if (d < 0) break;
    value = value * static_cast<std::uint32_t>(base) +
            static_cast<std::uint32_t>(d);
  }
  return value;
}

// The escapes of one letter and the characters they stand for.
constexpr std::pair<char, char> ESCAPES[] = {
    {'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
    {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'\\', '\\'},
    {'"', '"'},  {'\'', '\''}, {'?', '?'}};

// Escapes C does not know, which compilers warn of, keep the character.
char simple_escape(char letter) {
  for (const auto& [l, c] : ESCAPES)
    if (l == letter) return c;
  return letter;
}

// The escape at lit[i] == '\\', which a character follows; i moves past it.
void decode_escape(std::string_view lit, std::size_t& i, std::string& out) {
  char c = lit[++i];
  if (is_octal(c)) {
    out += static_cast<char>(digits_value(lit, i, 8, 3));
    return;
  }
  ++i;
  if (c == 'x')
    out += static_cast<char>(digits_value(lit, i, 16, SIZE_MAX));
  else if (c == 'u' || c == 'U')
    put_utf8(out, digits_value(lit, i, 16, c == 'u' ? 4 : 8));
  else
    out += simple_escape(c);
}

}  // namespace

// Each literal is decoded before they are joined, as in C, so "\x1" "2" is
// two characters. A text C99 refuses is none. Within a literal a backslash is
// always followed by the character it escapes.
std::optional<std::string> literal_text(std::string_view written) {
  // Most texts are one literal with nothing to decode: what its quotes hold.
  std::string_view trimmed = trim_right(written);
  std::size_t close = 1;
  while (close < trimmed.size() && trimmed[close] != '"' &&
         trimmed[close] != '\\' && trimmed[close] != '\r')
    ++close;
  if (!trimmed.empty() && trimmed[0] == '"' && close + 1 == trimmed.size() &&
      trimmed[close] == '"')
    return std::string(trimmed.substr(1, close - 1));
  std::string text;
  bool fine = true;
  auto decode = [&text, &fine](std::string_view literal) {
    fine = fine && !literal_problem(literal);
    for (std::size_t i = 0; i < literal.size();) {
      std::size_t escape = std::min(literal.find('\\', i), literal.size());
      text.append(literal, i, escape - i);
      i = escape;
      if (i < literal.size()) decode_escape(literal, i, text);
    }
  };
  if (!string_literals(written, decode) || !fine) return std::nullopt;
  std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

// \' and \? are left out: they stand for themselves unescaped too.
char c_escape_letter(char c) {
  for (const auto& [l, ch] : ESCAPES)
    if (ch == c && c != '\'' && c != '?') return l;
  return '\0';
}

void append_number(std::string& out, long long n) {
  char digits[24];
  out.append(digits, static_cast<std::size_t>(
                         std::to_chars(digits, digits + sizeof digits, n).ptr -
                         digits));
}

void append_octal(std::string& out, unsigned char byte) {
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

void spill_all(std::string& out) {
  for (std::size_t done = 0; done < out.size();) {
    ssize_t n = ::write(STDOUT_FILENO, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fatal("tarvex-catalog: cannot write standard output\n");
    done += static_cast<std::size_t>(n);
  }
  out.clear();
}

void spill(std::string& out) {
  constexpr std::size_t PIECE = std::size_t{1} << 20;
  if (out.size() >= PIECE) spill_all(out);
}

// The facility's registry entry is looked up once, at its directive; the
// registry is not needed after.
Catalog read_catalog(const LintSettings& settings,
                     const std::vector<std::string>& files) {
  Catalog catalog;
  const Registry reg = read_registry(settings.regdir, false);
  DefinitionRun run(settings, reg);
  // The severity of the lines before, which most lines share.
  std::string_view word;
  int severity = 0;
  bool named = false;
  RecordSinks sinks;
  sinks.facility = [&catalog, &reg](const FacilityRecord& r) {
    CatalogFacility& f = catalog.facilities.emplace_back();
    f.name = r.longname;
    f.prefix = r.shortname;
    f.file = report.path(r.at.file);
    if (std::optional<Entry> entry = reg.find(r.longname)) {
      f.code = entry->code;
      f.registry_file = report.path(entry->at.file);
      f.registry_line = entry->at.line;
    }
  };
  sinks.code = [&](const CodeRecord& r) {
    if (r.severity.data() != word.data()) {
      word = r.severity;
      std::string spelled(word);
      severity = severity_code(spelled);
      named = is_severity_name(spelled);
    }
    CatalogFacility& f = catalog.facilities.back();
    f.errors.push_back(
        {r.name, f.code * (1L << FAC_SHIFT) + static_cast<long>(r.number),
         severity, r.severity, named, r.args, r.written,
         literal_text(r.written), r.at.line});
  };
  for (const std::string& file : files)
    if (std::unique_ptr<LineReader> text = run.lint(file, sinks))
      catalog.texts.push_back(std::move(text));
  return catalog;
}
