// Scanning text, shared by every reader of definition files so that all read
// them alike: the lines of a definition file and what kind each is, the
// tokenizer that cuts a line in place, the keyword of a directive, the pieces
// of a code line, and the entries of a registry file.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "core.h"

namespace {

// The token at `p` ends at its first delimiter, which becomes a NUL, and the
// delimiters after it are skipped; strcspn and strspn never count the
// terminating NUL as one. Returns the token's end; `next` is where the next
// token starts.
char* cut(char* p, const char* delims, char*& next) {
  char* end = p + std::strcspn(p, delims);
  next = end;
  if (*next) {
    *next++ = '\0';
    next += std::strspn(next, delims);
  }
  return end;
}

// Only one buffer is scanned at a time; a call with a null buffer goes on
// where the last one stopped.
char* lastp = nullptr;

}  // namespace

char* gettok(char* inbuf, const char* tmnl) {
  if (inbuf) lastp = inbuf;
  char* tok = lastp;
  cut(tok, tmnl, lastp);
  return tok;
}

LineKind line_kind(const char* buf) {
  if (buf[0] == '.') return LineKind::kDirective;
  if (buf[0] == ';') return LineKind::kComment;
  return LineKind::kCode;
}

DirectiveLine split_directive(char* buf) {
  const char* keyword = gettok(buf, WORD_DELIMS);
  std::string_view word = keyword;
  Keyword kind = word == ".facility"   ? Keyword::kFacility
                 : word == ".severity" ? Keyword::kSeverity
                                       : Keyword::kOther;
  return {kind, keyword};
}

namespace {

std::size_t distance(const char* from, const char* to) {
  return static_cast<std::size_t>(to - from);
}

}  // namespace

// The pieces are cut in place: the name ends at the first delimiter, and the
// white space after it is skipped, as after the argument word. The text is
// the rest of the line.
CodeLine split_code_line(char* buf) {
  CodeLine line{buf, "", nullptr};
  char* rest = nullptr;
  line.name_size = distance(buf, cut(buf, WORD_DELIMS, rest));
  const char* end = rest + std::strlen(rest);
  line.text = rest;
  if (rest[0] != '"') {
    char* text = nullptr;
    line.args = rest;
    line.args_size = distance(rest, cut(rest, WORD_DELIMS, text));
    line.text = text;
  }
  line.text_size = distance(line.text, end);
  return line;
}

// The white space after the line is skipped before the line's end is cut:
// the newline it is cut at still counts.
char* LineReader::next() {
  std::size_t start = pos_;
  std::size_t end = text_.find('\n', start);
  if (end == std::string::npos) end = text_.size();
  std::size_t len = end - start;
  if (len > 0 && text_[end - 1] == '\r') --len;
  lineno_ = next_lineno_;
  pos_ = end;
  for (; pos_ < text_.size() && is_space(text_[pos_]); ++pos_)
    if (text_[pos_] == '\n') ++next_lineno_;
  eof_ = pos_ == text_.size();
  text_[start + len] = '\0';
  return &text_[start];
}

namespace {

// Where the word that holds `pos` ends: at white space or the end of the
// text; another control byte is part of the word.
std::size_t word_end(std::string_view text, std::size_t pos) {
  while (pos < text.size() && !is_space(text[pos])) ++pos;
  return pos;
}

// The word's C string is ".define", found without a search for its NUL.
bool is_define(std::string_view word) {
  constexpr std::string_view DEFINE = ".define";
  return word.substr(0, DEFINE.size()) == DEFINE &&
         (word.size() == DEFINE.size() || word[DEFINE.size()] == '\0');
}

}  // namespace

// In locals, which the compiler keeps in registers through the loop.
RegistryScanner::Word RegistryScanner::word() {
  std::size_t start = pos_;
  LineNo line = line_;
  for (; start < text_.size() && is_space(text_[start]); ++start)
    if (text_[start] == '\n') ++line;
  std::size_t end = word_end(text_, start);
  pos_ = end;
  line_ = line;
  return {std::string_view(text_.data() + start, end - start), line};
}

// Only the end of the text gives an empty word.
bool RegistryScanner::next(RegistryEntry& entry) {
  for (;;) {
    Word define = has_code_ ? code_ : word();
    has_code_ = false;
    if (define.text.empty()) return false;
    if (!is_define(define.text)) continue;
    entry.line = define.line;
    Word name = word();
    entry.name = name.text;
    // The scan goes on after the name: the code word is looked at next.
    code_ = word();
    has_code_ = true;
    entry.code = code_.text;
    entry.code_line = code_.line;
    entry.complete = !code_.text.empty();
    return true;
  }
}

std::string_view as_c_string(std::string_view word) {
  return word.substr(0, word.find('\0'));
}

int code_value(std::string_view word) {
  std::size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '-' || word[i] == '+'))
    negative = word[i++] == '-';
  std::uint16_t value = 0;
  for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i)
    value = static_cast<std::uint16_t>(value * 10 + (word[i] - '0'));
  if (negative) value = static_cast<std::uint16_t>(-value);
  return static_cast<std::int16_t>(value);
}

RegistryNames::RegistryNames(std::string_view registry) {
  RegistryScanner scan(registry);
  RegistryEntry entry;
  while (scan.next(entry)) add(entry);
}

const RegistryEntry* RegistryNames::add(const RegistryEntry& e) {
  auto [it, fresh] = first_.emplace(as_c_string(e.name), e);
  return fresh ? nullptr : &it->second;
}

const RegistryEntry* RegistryNames::find(std::string_view name) const {
  auto it = first_.find(name);
  return it == first_.end() ? nullptr : &it->second;
}
