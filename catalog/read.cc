// The model of the definitions read, built from what tarvex-lint's reader
// sees, so that the catalogue lists what tarvex generates; and the decoding
// of message texts as a C compiler decodes them.
#include <algorithm>
#include <cstdint>
#include <iterator>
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
constexpr std::pair<char, char> kEscapes[] = {
    {'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
    {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'\\', '\\'},
    {'"', '"'},  {'\'', '\''}, {'?', '?'}};

// Escapes C does not know, which compilers warn of, keep the character.
char simple_escape(char letter) {
  for (const auto& [l, c] : kEscapes)
    if (l == letter) return c;
  return letter;
}

// The escape at lit[i] == '\\'; i moves past it.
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

// The content of the literal that starts at text[i] == '"', decoded; i moves
// past its closing quote. False when nothing closes it.
bool decode_literal(std::string_view text, std::size_t& i, std::string& out) {
  for (++i; i < text.size() && text[i] != '"';) {
    if (text[i] == '\\' && i + 1 < text.size())
      decode_escape(text, i, out);
    else if (text[i] == '\\')
      return false;
    else
      out += text[i++];
  }
  if (i >= text.size()) return false;
  ++i;
  return true;
}

// Where the blanks from written[i] on end; a text has a few at most, which
// a loop passes faster than the library's search for a set.
std::size_t blanks_end(std::string_view written, std::size_t i) {
  while (i < written.size() && (written[i] == ' ' || written[i] == '\t')) ++i;
  return i;
}

// The top bit of each byte of x that is a '"' or a '\\', exact from the
// lowest such byte up to the next one (no borrow reaches below it).
std::uint64_t quotes_and_backslashes(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  auto zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  return zero_byte(x ^ ('"' * kOnes)) | zero_byte(x ^ ('\\' * kOnes));
}

// The first '"' or '\\' of s from `from` on, or its size, eight bytes at a
// time: a text is passed over whole at least once for each of its uses. The
// few bytes after the last eight go as the last eight bytes of s, those
// already passed left out.
std::size_t quote_or_backslash(std::string_view s, std::size_t from) {
  const char* p = s.data();
  std::size_t n = s.size();
  std::size_t i = from;
  for (; n - i >= 8; i += 8)
    if (std::uint64_t m = quotes_and_backslashes(load_eight(p + i)))
      return i + first_marked(m);
  if (i == n) return n;
  if (n - from >= 8) {
    std::size_t last = n - 8;
    std::uint64_t m = quotes_and_backslashes(load_eight(p + last)) &
                      (~std::uint64_t{0} << (8 * (i - last)));
    return m ? last + first_marked(m) : n;
  }
  while (i < n && p[i] != '"' && p[i] != '\\') ++i;
  return i;
}

}  // namespace

// Each literal is decoded before they are joined, as in C, so "\x1" "2" is
// two characters.
std::optional<std::string_view> literal_text(std::string_view written,
                                             std::string& scratch) {
  std::size_t n = written.size();
  std::size_t i = blanks_end(written, 0);
  if (i == n || written[i] != '"') return std::nullopt;
  // Most texts are one literal without an escape: they denote what they hold.
  std::size_t close = quote_or_backslash(written, i + 1);
  if (close < n && written[close] == '"' && blanks_end(written, close + 1) == n)
    return written.substr(i + 1, close - i - 1);
  scratch.clear();
  for (; i != std::string_view::npos; i = written.find_first_not_of(" \t", i))
    if (written[i] != '"' || !decode_literal(written, i, scratch))
      return std::nullopt;
  std::size_t nul = scratch.find('\0');
  if (nul != std::string::npos) scratch.resize(nul);
  return std::string_view(scratch);
}

std::optional<std::string> literal_text(std::string_view written) {
  std::string scratch;
  std::optional<std::string_view> text = literal_text(written, scratch);
  if (!text) return std::nullopt;
  return std::string(*text);
}

// \' and \? are left out: they stand for themselves unescaped too.
char c_escape_letter(char c) {
  for (const auto& [l, ch] : kEscapes)
    if (ch == c && c != '\'' && c != '?') return l;
  return '\0';
}

CatalogFacility::CatalogFacility(const FacilityRecord& f, const Registry& reg)
    : name(f.longname), prefix(f.shortname), file(report.path(f.at.file)) {
  if (const Entry* entry = reg.find(f.longname)) {
    code = entry->code;
    registry_file = report.path(entry->at.file);
    registry_line = entry->at.line;
  }
}

CatalogFacility::FarRecord CatalogFacility::offsets(std::size_t i) const {
  std::size_t at = names_[i];
  if (at == kFar) return far_.at(i);
  const Steps& s = steps_[i];
  return {at, s.args == kNoArgs ? SIZE_MAX : at + s.args, at + s.written};
}

CatalogFacility::Pieces CatalogFacility::far_pieces(std::size_t i) const {
  const FarRecord& at = far_.at(i);
  return {text_->at(at.name),
          at.args == SIZE_MAX ? nullptr : text_->at(at.args),
          text_->at(at.written)};
}

LineNo CatalogFacility::line(std::size_t i) const {
  return text_->line_of(offsets(i).name);
}

LineNo CatalogFacility::line_walked(std::size_t i, LineNo at,
                                    std::size_t j) const {
  // Beyond this the count of the breaks before the line is cheaper.
  constexpr std::size_t kWalkMost = 64;
  if (j - i > kWalkMost) return line(j);
  for (std::size_t k = i + 1; k <= j; ++k) {
    if (steps_[k].line == kFarStep) return line(j);
    at += steps_[k].line;
  }
  return at;
}

std::optional<std::string_view> CatalogFacility::text(
    std::size_t i, std::string& scratch) const {
  return literal_text(as_written(i), scratch);
}

const CatalogFacility::SeverityRun& CatalogFacility::severity_of(
    std::size_t i) const {
  auto after = std::upper_bound(
      severities_.begin(), severities_.end(), i,
      [](std::size_t index, const SeverityRun& s) { return index < s.from; });
  return *std::prev(after);
}

CatalogError CatalogFacility::make(std::size_t i, LineNo line,
                                   std::string& scratch) const {
  Pieces p = pieces(i);
  const SeverityRun& severity = severity_of(i);
  std::string_view written = as_written(i);
  return {prefix,
          name_of(p),
          code * (1L << FAC_SHIFT) + static_cast<long>(i),
          severity.code,
          severity.word,
          severity.named,
          args_of(p),
          written,
          literal_text(written, scratch),
          line};
}

// The texts of the files stay with the run, which lives as long as the
// catalogue: its records view them.
Catalog read_catalog(const LintSettings& settings,
                     const std::vector<std::string>& files) {
  Catalog catalog;
  catalog.registry = std::make_unique<Registry>(read_registry(settings.regdir, false));
  const Registry& reg = *catalog.registry;
  catalog.run = std::make_unique<DefinitionRun>(settings, reg);
  catalog.run->keep_texts();
  // A facility is most likely as large as the one before: its lines are
  // given that much room, which the next facility takes back where they did
  // not use it.
  FacilitySink on_facility = [&catalog, &reg](const FacilityRecord& f) {
    std::size_t before = 0;
    if (!catalog.facilities.empty()) {
      catalog.facilities.back().shrink_to_fit();
      before = catalog.facilities.back().size();
    }
    CatalogFacility& added = catalog.facilities.emplace_back(f, reg);
    added.reserve(std::min(before, f.lines_left));
    return &added;
  };
  for (const std::string& file : files)
    catalog.run->lint(file, nullptr, on_facility);
  return catalog;
}
