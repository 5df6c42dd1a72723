// The escapes of C string literals as gcc and clang read them: what each
// decodes to, which the linter's checks against a baseline and the catalogue
// share, and which of them a compiler refuses or warns of.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "lint.h"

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

// The escapes of one letter and the characters they stand for.
constexpr std::pair<char, char> ESCAPES[] = {
    {'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
    {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'\\', '\\'},
    {'"', '"'},  {'\'', '\''}, {'?', '?'}};

// The escapes C does not have that gcc and clang take without a word unless
// -Wpedantic: \e and \E for ESC, and four that keep their character.
constexpr char ESCAPE_CHARACTER = '\x1B';
constexpr std::string_view EXTENSION_LETTERS = "eE([{%";

// One escape as gcc and clang read it. Digits are read however many there
// are (up to 3 octal ones, 4 or 8 for a universal name), and the value stops
// growing past what any escape may be, so that no count of digits wraps it
// back into range.
struct Escape {
  enum class Form { kLetter, kExtension, kUnknown, kOctal, kHex, kUniversal };
  Form form;
  std::uint64_t value;  // the character, or what the digits give
  std::size_t digits;
  std::size_t end;  // past the escape
};

constexpr std::uint64_t VALUE_CEILING = std::uint64_t{1} << 32;

std::size_t read_digits(std::string_view lit, std::size_t& i, int base,
                        std::size_t most, std::uint64_t& value) {
  std::size_t n = 0;
  value = 0;
  for (; n < most && i < lit.size(); ++n, ++i) {
    int d = base == 8 ? octal_digit(lit[i]) : hex_digit(lit[i]);
    if (d < 0) break;
    value = std::min(value * static_cast<std::uint64_t>(base) +
                         static_cast<std::uint64_t>(d),
                     VALUE_CEILING);
  }
  return n;
}

// The escape at lit[i] == '\\', which a character follows.
Escape read_escape(std::string_view lit, std::size_t i) {
  char c = lit[i + 1];
  Escape e{Escape::Form::kLetter, static_cast<unsigned char>(c), 0, i + 2};
  if (octal_digit(c) >= 0) {
    e.form = Escape::Form::kOctal;
    e.end = i + 1;
    e.digits = read_digits(lit, e.end, 8, 3, e.value);
  } else if (c == 'x' || c == 'u' || c == 'U') {
    e.form = c == 'x' ? Escape::Form::kHex : Escape::Form::kUniversal;
    std::size_t most = c == 'x' ? SIZE_MAX : c == 'u' ? 4 : 8;
    e.digits = read_digits(lit, e.end, 16, most, e.value);
  } else if (EXTENSION_LETTERS.find(c) != std::string_view::npos) {
    e.form = Escape::Form::kExtension;
    if (c == 'e' || c == 'E')
      e.value = static_cast<unsigned char>(ESCAPE_CHARACTER);
  } else {
    auto known =
        std::find_if(std::begin(ESCAPES), std::end(ESCAPES),
                     [c](const auto& pair) { return pair.first == c; });
    if (known != std::end(ESCAPES))
      e.value = static_cast<unsigned char>(known->second);
    else
      e.form = Escape::Form::kUnknown;
  }
  return e;
}

// An escape of an unknown letter keeps the letter; a hex or octal one is a
// char, of which only values that fit one get this far.
void decode_escape(std::string_view lit, std::size_t& i, std::string& out) {
  Escape e = read_escape(lit, i);
  i = e.end;
  if (e.form == Escape::Form::kUniversal)
    put_utf8(out, static_cast<std::uint32_t>(e.value));
  else
    out += static_cast<char>(e.value);
}

LiteralProblem refused(Rule rule, const std::string& why) {
  return {rule, "message text holds " + why +
                    "; the generated table would not compile"};
}

// An escape that gcc and clang read, but that is no C escape.
LiteralProblem nonstandard(const Escape& e, std::string_view spelled) {
  bool esc = e.value == static_cast<unsigned char>(ESCAPE_CHARACTER);
  std::string read = esc ? "ESC" : in_quotes(spelled.substr(1));
  std::string instead =
      esc ? "'\\033'" : in_quotes(spelled.substr(1)) + " without the backslash";
  std::string when = e.form == Escape::Form::kExtension
                         ? "gcc and clang read it as " + read +
                               ", with a warning under -Wpedantic"
                         : "gcc and clang warn of it and read " + read;
  return {Rule::kTextEscapeUnknown, "message text holds " + in_quotes(spelled) +
                                        ", which is no C escape: " + when +
                                        "; write " + instead};
}

// Why C99 refuses a universal character name, or nothing.
std::optional<LiteralProblem> universal_name_problem(const Escape& e,
                                                     std::string_view spelled) {
  std::size_t wanted = spelled[1] == 'u' ? 4 : 8;
  std::uint64_t v = e.value;
  std::string why = e.digits < wanted
                        ? "it wants " + std::to_string(wanted) + " hex digits"
                    : v == 0x24 || v == 0x40 || v == 0x60 ? ""
                    : v < 0xA0 ? "it names a character of the basic set"
                    : v >= 0xD800 && v <= 0xDFFF ? "it names a surrogate"
                    : v > 0x10FFFF               ? "it names no character"
                                                 : "";
  if (why.empty()) return std::nullopt;
  return refused(Rule::kTextUniversalName, "the universal character name " +
                                               in_quotes(spelled) +
                                               ", which C99 refuses: " + why);
}

// What gcc and clang refuse in an escape, or warn of.
std::optional<LiteralProblem> escape_problem(const Escape& e,
                                             std::string_view spelled) {
  const char* base = e.form == Escape::Form::kHex ? "hex" : "octal";
  switch (e.form) {
    case Escape::Form::kUniversal:
      return universal_name_problem(e, spelled);
    case Escape::Form::kHex:
      if (e.digits == 0)
        return refused(Rule::kTextEscapeRefused,
                       "'\\x' without a hex digit, which compilers refuse");
      [[fallthrough]];
    case Escape::Form::kOctal:
      if (e.value <= 0xFF) return std::nullopt;
      return LiteralProblem{Rule::kTextEscapeRefused,
                            std::string("message text holds the ") + base +
                                " escape " + in_quotes(spelled) +
                                ", whose value does not fit a char: clang "
                                "refuses it, and gcc keeps only its low byte"};
    case Escape::Form::kExtension:
    case Escape::Form::kUnknown:
      return nonstandard(e, spelled);
    case Escape::Form::kLetter:
      break;
  }
  return std::nullopt;
}

LiteralProblem not_utf8(unsigned char byte) {
  std::string octal = "\\";
  append_octal(octal, byte);
  std::string hex;
  append_hex(hex, byte, true);
  return {Rule::kTextNotUtf8,
          "message text holds the byte 0x" + hex +
              ", which begins no UTF-8 sequence: clang warns of it; write "
              "the text in UTF-8, or the byte as " +
              in_quotes(octal)};
}

}  // namespace

namespace {

// Where the first byte from `i` on stands that is more than itself in a
// literal: a quote, a backslash, a carriage return or a byte past ASCII; the
// end where none is. What most of a text is, bytes with nothing to read
// further, is passed over by memchr many at a time.
std::size_t next_to_read(std::string_view text, std::size_t i) {
  std::size_t end = std::min(text.find('"', i), text.size());
  for (char c : {'\\', '\r'})
    end = std::min(text.substr(0, end).find(c, i), end);
  auto high = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
  return static_cast<std::size_t>(
      std::find_if(text.begin() + i, text.begin() + end, high) - text.begin());
}

// Where the quote that closes a literal stands, looked for from `i`.
std::size_t closing_quote(std::string_view text, std::size_t i) {
  for (; i < text.size() && text[i] != '"'; ++i)
    if (text[i] == '\\') ++i;
  return i < text.size() ? i : std::string_view::npos;
}

}  // namespace

// An escape takes the character after its backslash with it, so a backslash
// escaped is no escape of its own, and a quote escaped closes nothing; the
// digits of an escape are never a quote. Past the first error only the
// closing quote is looked for.
LiteralRead read_literal(std::string_view text, std::size_t start) {
  std::optional<LiteralProblem> warning;
  for (std::size_t i = start;;) {
    i = next_to_read(text, i);
    if (i == text.size() || (text[i] == '\\' && i + 1 == text.size()))
      return {std::string_view::npos, std::nullopt};
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '"') return {i, std::move(warning)};
    std::optional<LiteralProblem> p;
    std::size_t at = i;
    if (c == '\r') {
      p = LiteralProblem{Rule::kTextCarriageReturn,
                         "message text holds a carriage return inside a "
                         "string literal, which C99 does not allow: write "
                         "'\\r' for it"};
      ++i;
    } else if (c == '\\') {
      Escape e = read_escape(text, i);
      p = escape_problem(e, text.substr(i, e.end - i));
      i = e.end;
    } else if (std::size_t n = utf8_sequence(text, i)) {
      i += n;
    } else {
      p = not_utf8(c);
      ++i;
    }
    if (!p) continue;
    p->start = at - start;
    p->size = i - at;
    if (rule_info(p->rule).kind == Kind::kError)
      return {closing_quote(text, i), std::move(p)};
    if (!warning) warning = std::move(p);
  }
}

// Each literal is decoded before they are joined, as in C, so "\x1" "2" is
// two characters. A text that a compiler refuses is none. Within a literal a
// backslash is always followed by the character it escapes.
std::optional<std::string_view> plain_literal(std::string_view written) {
  std::string_view trimmed = trim_right(written);
  if (trimmed.size() < 2 || trimmed.front() != '"' ||
      trimmed.find('"', 1) + 1 != trimmed.size())
    return std::nullopt;
  std::string_view inside = trimmed.substr(1, trimmed.size() - 2);
  if (inside.find('\\') != inside.npos || inside.find('\r') != inside.npos)
    return std::nullopt;
  return inside;
}

std::optional<std::string> literal_text(std::string_view written) {
  if (std::optional<std::string_view> plain = plain_literal(written))
    return std::string(*plain);
  std::string text;
  bool fine = true;
  auto decode = [&text, &fine](std::string_view literal,
                               const std::optional<LiteralProblem>& p) {
    fine = fine && !(p && rule_info(p->rule).kind == Kind::kError);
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

// Everything that may stand between a conversion's '%' and its character
// is taken, in any order, so that a conversion the library refuses is shown
// whole.
std::vector<Conversion> printf_conversions(std::string_view text,
                                           bool escaped) {
  std::vector<Conversion> found;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '%' && text.substr(i + 1, 1) == "%") {
      i += 2;
    } else if (text[i] == '%') {
      std::size_t letter =
          std::min(text.find_first_not_of("$-+ #0123456789.*hlLqjzt", i + 1),
                   text.size());
      std::size_t end = std::min(letter + 1, text.size());
      found.push_back({i, text.substr(i, end - i)});
      i = end;
    } else {
      i += escaped && text[i] == '\\' && text.substr(i + 1, 1) != "%" ? 2 : 1;
    }
  }
  return found;
}

// Read in the order C gives the parts; what stands out of that order ends
// the conversion there.
std::string conversion_arguments(std::string_view spelled) {
  std::string_view s = spelled;
  auto skip = [&s](std::size_t i, const char* set) {
    return std::min(s.find_first_not_of(set, i), s.size());
  };
  std::string c = "%";
  std::size_t i = 1;
  std::size_t digits = skip(i, "0123456789");
  if (s.substr(digits, 1) == "$") {
    c += s.substr(i, digits + 1 - i);
    i = digits + 1;
  }
  i = skip(i, "-+ #0");
  if (s.substr(i, 1) == "*") c += '*';
  i = skip(i, "*$0123456789");
  if (s.substr(i, 1) == ".") {
    if (s.substr(i + 1, 1) == "*") c += ".*";
    i = skip(i + 1, "*$0123456789");
  }
  std::size_t letter = skip(i, "hlLqjzt");
  c += s.substr(i, std::min(letter + 1, s.size()) - i);
  return c;
}

// \' and \? are left out: they stand for themselves unescaped too.
char c_escape_letter(char c) {
  for (const auto& [l, ch] : ESCAPES)
    if (ch == c && c != '\'' && c != '?') return l;
  return '\0';
}
