// Scanning text: the tokenizer that cuts a definition line in place, and the
// word scan that looks a facility up in the text of a registry file.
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

namespace {

// Words of a registry: runs of bytes between white space. Past the last word
// every read gives an empty word.
class WordReader {
 public:
  explicit WordReader(std::string_view text) : text_(text) {}
  bool at_end() const { return pos_ == text_.size(); }
  std::string_view next() {
    while (!at_end() && is_space(text_[pos_])) ++pos_;
    std::size_t start = pos_;
    while (!at_end() && !is_space(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Names are C strings: a NUL byte in a word ends it.
std::string_view as_c_string(std::string_view word) {
  return word.substr(0, word.find('\0'));
}

// An optional sign and the digits up to the first other character, taken
// modulo 2^16 as a signed 16-bit value; no digits give 0.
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

}  // namespace

// Returns the code of the first ".define <facname> <code>" entry, or -1.
// A word that follows ".define" but is not the name is not examined again.
int fac_code(std::string_view registry, std::string_view facname) {
  WordReader words(registry);
  while (!words.at_end()) {
    if (as_c_string(words.next()) != ".define") continue;
    if (as_c_string(words.next()) != facname) continue;
    return code_value(words.next());
  }
  return -1;
}
