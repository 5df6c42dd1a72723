// The decoding of message texts as a C compiler decodes them, which the
// linter's checks against a baseline and the catalogue share.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "lint.h"

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }

}  // namespace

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

namespace {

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
