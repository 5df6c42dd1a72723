// Scanning text, shared by the generator and the linter so that the two read
// every file alike: the lines of a definition file, the tokenizer that cuts a
// line in place, the pieces of a code line, and the entries of a registry
// file.
#include <algorithm>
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

bool is_word_delim(char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; }

// The cut gettok makes with WORD_DELIMS, written out for that one set, as
// every code line takes it: the word at `p` ends at its first delimiter,
// which becomes a NUL, and the delimiters after it are skipped. Returns where
// the next piece starts.
char* cut_word(char* p) {
  while (*p && !is_word_delim(*p)) ++p;
  if (!*p) return p;
  *p++ = '\0';
  while (is_word_delim(*p)) ++p;
  return p;
}

void end_at_newline(char* p) {
  if (char* end = std::strchr(p, '\n')) *end = '\0';
}

}  // namespace

// The pieces are cut in place: the name ends at the first delimiter, and the
// white space after it is skipped, as after the argument word. The rest of
// the line ends at a newline, so the argument word and the text end there
// too.
CodeLine split_code_line(char* buf) {
  CodeLine line{buf, "", nullptr};
  char* rest = cut_word(buf);
  end_at_newline(rest);
  line.text = rest;
  if (rest[0] != '"') {
    line.args = rest;
    line.text = cut_word(rest);
  }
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

namespace {

bool is_define(std::string_view word) { return as_c_string(word) == ".define"; }

// Where the word that holds `pos` ends.
std::size_t word_end(std::string_view text, std::size_t pos) {
  while (pos < text.size() && !is_space(text[pos])) ++pos;
  return pos;
}

// The whole word that starts at `pos`.
std::string_view word_at(std::string_view text, std::size_t pos) {
  return text.substr(pos, word_end(text, pos) - pos);
}

// No word reads as a name that holds white space or a NUL byte.
bool can_be_word(std::string_view name) {
  return std::none_of(name.begin(), name.end(),
                      [](char ch) { return ch == '\0' || is_space(ch); });
}

// Whether the word that starts at `pos` is `name` up to its first NUL, for a
// name that can be a word: the name's bytes, then the word's end or a NUL.
// The byte after them is looked at first, so that a word of another length
// is passed over without a compare.
bool starts_word_named(std::string_view text, std::size_t pos,
                       std::string_view name) {
  std::size_t end = pos + name.size();
  if (end > text.size()) return false;
  if (end < text.size() && text[end] != '\0' && !is_space(text[end]))
    return false;
  return text.compare(pos, name.size(), name) == 0;
}

// The word that ends before `pos` and the white space after it, or an empty
// word at the start of the text; `pos` moves to the start of that word.
std::string_view word_before(std::string_view text, std::size_t& pos) {
  while (pos > 0 && is_space(text[pos - 1])) --pos;
  std::size_t end = pos;
  while (pos > 0 && !is_space(text[pos - 1])) --pos;
  return text.substr(pos, end - pos);
}

// The walk reads a run of ".define" words as define, name, define, name, and
// so on, whatever came before the run: so the word at `pos` is the name of
// an entry exactly when an odd number of ".define" words lead up to it.
bool is_entry_name(std::string_view text, std::size_t pos) {
  bool odd = false;
  while (pos > 0 && is_define(word_before(text, pos))) odd = !odd;
  return odd;
}

// The code word read after the name that ends at `pos`.
int code_after(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_space(text[pos])) ++pos;
  return code_value(word_at(text, pos));
}

}  // namespace

int walk_fac_code(std::string_view registry, std::string_view facname) {
  RegistryScanner scan(registry);
  RegistryEntry entry;
  while (scan.next(entry))
    if (as_c_string(entry.name) == facname) return code_value(entry.code);
  return -1;
}

// Rather than walk every word, this searches for the first byte of the name
// and asks of each word that starts with it whether it is the name and
// whether the walk would meet it there as the name of an entry; the first
// such word is the entry the walk would stop at. Every byte is passed over
// once: a hit inside a word skips the rest of that word, and a word is
// compared with the name at most once. The compare cannot run past the
// word's first delimiter, which the name cannot hold. Only the walk finds an
// empty name.
int fac_code(std::string_view registry, std::string_view facname) {
  if (facname.empty()) return walk_fac_code(registry, facname);
  if (!can_be_word(facname)) return -1;
  for (std::size_t pos = registry.find(facname[0]);
       pos != std::string_view::npos; pos = registry.find(facname[0], pos)) {
    if (pos > 0 && !is_space(registry[pos - 1])) {
      pos = word_end(registry, pos);
      continue;
    }
    if (starts_word_named(registry, pos, facname) &&
        is_entry_name(registry, pos))
      return code_after(registry, word_end(registry, pos + facname.size()));
    ++pos;
  }
  return -1;
}

// Sorted by name with the walk's order kept among equal names, so that the
// first of each run of equal names is the entry the walk meets first.
RegistryIndex::RegistryIndex(std::string_view registry) {
  RegistryScanner scan(registry);
  RegistryEntry entry;
  while (scan.next(entry))
    entries_.push_back({as_c_string(entry.name), code_value(entry.code)});
  auto by_name = [](const Entry& a, const Entry& b) { return a.name < b.name; };
  std::stable_sort(entries_.begin(), entries_.end(), by_name);
  auto same_name = [](const Entry& a, const Entry& b) {
    return a.name == b.name;
  };
  entries_.erase(std::unique(entries_.begin(), entries_.end(), same_name),
                 entries_.end());
  entries_.shrink_to_fit();
}

int RegistryIndex::code(std::string_view facname) const {
  auto it = std::lower_bound(
      entries_.begin(), entries_.end(), facname,
      [](const Entry& e, std::string_view name) { return e.name < name; });
  return it != entries_.end() && it->name == facname ? it->code : -1;
}
