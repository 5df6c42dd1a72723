// Scanning text, shared by the generator and the linter so that the two read
// every file alike: the lines of a definition file, the tokenizer that cuts a
// line in place, the pieces of a code line, and the entries of a registry
// file.
#include <cstdint>
#include <cstring>

#include "tarvex.h"

// Only one buffer is scanned at a time; a call with a null buffer goes on
// where the last one stopped.
static char* lastp = nullptr;

// strcspn and strspn never count the terminating NUL as a delimiter.
char* gettok(char* inbuf, const char* tmnl) {
  if (inbuf) lastp = inbuf;
  char* tok = lastp;
  lastp += std::strcspn(lastp, tmnl);
  if (*lastp) {
    *lastp++ = '\0';
    lastp += std::strspn(lastp, tmnl);
  }
  return tok;
}

// Space, and tab, newline, vertical tab, form feed and carriage return,
// which stand together in ASCII.
bool is_space(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

// The pieces are cut in place: the name ends at the first delimiter, and the
// white space after it is skipped, as after the argument word.
CodeLine split_code_line(char* buf) {
  CodeLine line{gettok(buf, WORD_DELIMS), "", nullptr};
  char* rest = gettok(nullptr, "\n");
  line.text = rest;
  if (rest[0] != '"') {
    line.args = gettok(rest, WORD_DELIMS);
    line.text = gettok(nullptr, "\n");
  }
  return line;
}

char* LineReader::next() {
  std::size_t end = text_.find('\n', pos_);
  if (end == std::string_view::npos) end = text_.size();
  std::size_t len = end - pos_;
  if (len > 0 && text_[end - 1] == '\r') --len;
  line_.assign(text_.substr(pos_, len));
  lineno_ = next_lineno_;
  pos_ = end;
  for (; pos_ < text_.size() && is_space(text_[pos_]); ++pos_)
    if (text_[pos_] == '\n') ++next_lineno_;
  eof_ = pos_ == text_.size();
  return line_.data();
}

RegistryScanner::Word RegistryScanner::word() {
  for (; pos_ < text_.size() && is_space(text_[pos_]); ++pos_)
    if (text_[pos_] == '\n') ++line_;
  std::size_t start = pos_;
  while (pos_ < text_.size() && !is_space(text_[pos_])) ++pos_;
  return {text_.substr(start, pos_ - start), line_};
}

bool RegistryScanner::next(RegistryEntry& entry) {
  while (pos_ < text_.size()) {
    Word define = word();
    if (as_c_string(define.text) != ".define") continue;
    entry.line = define.line;
    Word name = word();
    entry.name = name.text;
    // The scan goes on after the name: the code word is looked at next.
    std::size_t pos = pos_;
    LineNo line = line_;
    Word code = word();
    pos_ = pos;
    line_ = line;
    entry.code = code.text;
    entry.code_line = code.line;
    entry.complete = !code.text.empty();
    return true;
  }
  return false;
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

int fac_code(std::string_view registry, std::string_view facname) {
  RegistryScanner scan(registry);
  RegistryEntry entry;
  while (scan.next(entry))
    if (as_c_string(entry.name) == facname) return code_value(entry.code);
  return -1;
}
