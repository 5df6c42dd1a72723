// Scanning text, shared by every reader of definition files so that all read
// them alike: the lines of a definition file and what kind each is, the
// tokenizer that cuts a line in place, the keyword of a directive, the pieces
// of a code line, and the entries of a registry file.
#include <algorithm>
#include <array>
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

bool is_word_delim(char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; }

// The bytes that end a word: its delimiters and the NUL that ends the line.
// A table, since a byte's test is then one load.
struct WordEnds {
  bool at[256] = {};
  constexpr WordEnds() {
    at[0] = at[static_cast<unsigned char>(' ')] = true;
    at[static_cast<unsigned char>('\t')] =
        at[static_cast<unsigned char>('\n')] = true;
  }
};
constexpr WordEnds kWordEnds;

bool ends_word(char ch) { return kWordEnds.at[static_cast<unsigned char>(ch)]; }

// The cut gettok makes with WORD_DELIMS, written out for that one set, as
// every code line takes it: the word at `p` ends at its first delimiter,
// which becomes a NUL, and the delimiters after it are skipped. Returns the
// word's end; `next` is where the next piece starts.
char* cut_word(char* p, char*& next) {
  while (!ends_word(*p)) ++p;
  char* end = p;
  if (*p) {
    *p++ = '\0';
    while (is_word_delim(*p)) ++p;
  }
  next = p;
  return end;
}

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
  line.name_size = distance(buf, cut_word(buf, rest));
  const char* end = rest + std::strlen(rest);
  line.text = rest;
  if (rest[0] != '"') {
    char* text = nullptr;
    line.args = rest;
    line.args_size = distance(rest, cut_word(rest, text));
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

// The top bit of every byte of `x` below 0x21, the bytes that all white
// space is among, up to the first such byte: the first one found is exact,
// since no borrow reaches it from below.
std::uint64_t bytes_below_0x21(std::uint64_t x) {
  constexpr std::uint64_t ONES = 0x0101010101010101;
  constexpr std::uint64_t TOPS = 0x8080808080808080;
  return (x - ONES * 0x21) & ~x & TOPS;
}

// Where the word that holds `pos` ends: eight bytes at a time up to a byte
// below 0x21, which ends the word when it is white space and is passed over
// when it is another control byte. Registry words may be long.
inline std::size_t word_end(std::string_view text, std::size_t pos) {
  while (text.size() - pos >= 8) {
    std::uint64_t marks = bytes_below_0x21(load_eight(text.data() + pos));
    if (marks == 0) {
      pos += 8;
      continue;
    }
    pos += first_marked(marks);
    if (is_space(text[pos])) return pos;
    ++pos;
  }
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
    Word define = code_ ? *code_ : word();
    code_.reset();
    if (define.text.empty()) return false;
    if (!is_define(define.text)) continue;
    entry.line = define.line;
    Word name = word();
    entry.name = name.text;
    // The scan goes on after the name: the code word is looked at next.
    code_ = word();
    entry.code = code_->text;
    entry.code_line = code_->line;
    entry.complete = !code_->text.empty();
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

namespace {

// The whole word that starts at `pos`.
std::string_view word_at(std::string_view text, std::size_t pos) {
  return text.substr(pos, word_end(text, pos) - pos);
}

// No word reads as a name that holds white space or a NUL byte.
bool can_be_word(std::string_view name) {
  return word_end(name, 0) == name.size() &&
         name.find('\0') == std::string_view::npos;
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

namespace {

// The hash is taken over the name eight bytes at a time, its last bytes
// alone, so that the walk can take it over the bytes it loads anyway.
constexpr std::uint64_t HASH_MUL = 0x9e3779b97f4a7c15;

std::uint64_t hash_step(std::uint64_t h, std::uint64_t eight) {
  return (h ^ eight) * HASH_MUL;
}

// The multiplications carry a byte's bits only upwards: the end folds the
// high half down and keeps the high half of one more product.
std::uint32_t hash_end(std::uint64_t h, std::size_t length) {
  h ^= length;
  h ^= h >> 32;
  return static_cast<std::uint32_t>((h * 0xbf58476d1ce4e5b9) >> 32);
}

// The lowest `n` bytes of `x`, n < 8.
std::uint64_t low_bytes(std::uint64_t x, std::size_t n) {
  return x & ((std::uint64_t{1} << (8 * n)) - 1);
}

// Eight bytes of the text from `pos`, which may be one past its end; past
// the end the text reads as spaces, which end a word as the end does.
std::uint64_t load_padded(std::string_view text, std::size_t pos) {
  if (pos + 8 <= text.size()) return load_eight(text.data() + pos);
  std::uint64_t x = 0x2020202020202020;
  for (std::size_t i = 0; pos + i < text.size(); ++i)
    x = (x & ~(std::uint64_t{0xff} << (8 * i))) |
        std::uint64_t{static_cast<unsigned char>(text[pos + i])} << (8 * i);
  return x;
}

// The 32 bits of a name's hash a slot keeps and is chosen by.
std::uint32_t name_hash(std::string_view name) {
  std::uint64_t h = 0;
  std::size_t i = 0;
  for (; name.size() - i >= 8; i += 8)
    h = hash_step(h, load_eight(name.data() + i));
  if (i < name.size())
    h = hash_step(h, low_bytes(load_padded(name, i), name.size() - i));
  return hash_end(h, name.size());
}

constexpr std::uint64_t DEFINE_BYTES = [] {
  std::uint64_t x = 0;
  for (int i = 6; i >= 0; --i)
    x = x << 8 | static_cast<unsigned char>(".define"[i]);
  return x;
}();

// White space among the bytes below 0x21, as bits by their values, and
// with NUL the bytes that end a name.
constexpr std::uint64_t SPACE_BITS = 0x100003e00;
constexpr std::uint64_t NAME_END_BITS = SPACE_BITS | 1;

// Whether byte `k` of `x`, which is below 0x21, is in `bits`.
bool byte_in(std::uint64_t bits, std::uint64_t x, std::size_t k) {
  return (bits >> ((x >> (8 * k)) & 0xff)) & 1;
}

struct IndexedName {
  std::size_t start;
  std::size_t length;
  std::uint32_t hash;
};

// The names of a registry's entries in the order RegistryScanner meets
// them, without their lines or codes: after a name the walk goes on with
// the next word, which may start an entry. Every word is looked at from
// one load of its first eight bytes and their bytes below 0x21, the marks,
// which tell at once whether it is ".define", where it ends when it is
// short, and whether white space comes before it. The walk stands at a word
// or at white space before one, and moves past the byte that ends a word,
// as a gap is mostly one byte: so it may come to stand one past the end.
class NameWalk {
 public:
  explicit NameWalk(std::string_view text) : text_(text) {}
  // False at the end of the text.
  bool next(IndexedName& name);

 private:
  struct Look {
    std::uint64_t bytes;
    std::uint64_t marks;
  };
  Look look() const {
    std::uint64_t x = load_padded(text_, pos_);
    return {x, bytes_below_0x21(x)};
  }
  bool to_word(Look& at);
  void pass_word(const Look& at);
  IndexedName name(Look at);

  std::string_view text_;
  std::size_t pos_ = 0;
};

// For a look whose first byte is below 0x21: skips the white space to the
// next word, false when the text ends first. A control byte that is no
// white space starts a word.
bool NameWalk::to_word(Look& at) {
  if (!byte_in(SPACE_BITS, at.bytes, 0)) return true;
  while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
  if (pos_ >= text_.size()) {
    pos_ = text_.size();
    return false;
  }
  at = look();
  return true;
}

void NameWalk::pass_word(const Look& at) {
  std::size_t end = 0;
  if (at.marks == 0) {
    end = word_end(text_, pos_ + 8);
  } else {
    std::size_t k = first_marked(at.marks);
    end = byte_in(SPACE_BITS, at.bytes, k) ? pos_ + k
                                           : word_end(text_, pos_ + k + 1);
  }
  pos_ = end + 1;
}

// The name up to the word's end or its first NUL, hashed as it is scanned.
// A control byte that is no white space is passed over the slow way, which
// registries seldom need.
IndexedName NameWalk::name(Look at) {
  const std::size_t start = pos_;
  std::uint64_t h = 0;
  for (;;) {
    if (at.marks == 0) {
      h = hash_step(h, at.bytes);
      pos_ += 8;
      at = look();
      continue;
    }
    std::size_t k = first_marked(at.marks);
    if (!byte_in(NAME_END_BITS, at.bytes, k)) break;
    if (k > 0) h = hash_step(h, low_bytes(at.bytes, k));
    std::size_t length = pos_ + k - start;
    pos_ = (byte_in(SPACE_BITS, at.bytes, k) ? pos_ + k
                                             : word_end(text_, pos_ + k)) +
           1;
    return {start, length, hash_end(h, length)};
  }
  std::size_t end = word_end(text_, start);
  pos_ = end + 1;
  std::string_view name = as_c_string(text_.substr(start, end - start));
  return {start, name.size(), name_hash(name)};
}

bool NameWalk::next(IndexedName& found) {
  for (;;) {
    Look at = look();
    if ((at.marks & 0x80) != 0 && !to_word(at)) return false;
    // No byte of ".define" is below 0x21, so the mark of the byte after it
    // is exact.
    if (low_bytes(at.bytes, 7) == DEFINE_BYTES && (at.marks >> 63) != 0 &&
        byte_in(NAME_END_BITS, at.bytes, 7)) {
      pos_ = byte_in(SPACE_BITS, at.bytes, 7) ? pos_ + 8
                                              : word_end(text_, pos_ + 7) + 1;
      break;
    }
    pass_word(at);
  }
  Look at = look();
  if ((at.marks & 0x80) != 0 && !to_word(at)) {
    found = {text_.size(), 0, name_hash({})};
    return true;
  }
  found = name(at);
  return true;
}

}  // namespace

// The table starts at a size that fits a text of short entries without
// ever growing, and doubles whenever it would be more than seven eighths
// full. The names go in in the walk's order, LEAD names behind it, so that
// the slot of each has been fetched by the time it goes in. The first entry
// of a name is the one kept: a later one finds its name taken.
RegistryIndex::RegistryIndex(std::string_view registry) : text_(registry) {
  if (registry.size() >= MAX_TEXT) return;
  std::uint64_t starts = 1;
  while (starts <= registry.size() + 1) starts *= 2;
  hash_bits_ = static_cast<Slot>(~(starts - 1));
  std::size_t slots = MIN_SLOTS;
  while (slots / 8 * 7 < registry.size() / SHORT_ENTRY_SIZE) slots *= 2;
  slots_.resize(slots);
  std::size_t mask = slots - 1;
  std::size_t full = slots / 8 * 7;
  auto insert = [&](const IndexedName& n) {
    if (entries_ == full) {
      grow();
      mask = slots_.size() - 1;
      full = slots_.size() / 8 * 7;
    }
    std::size_t at = n.hash & mask;
    if (slots_[at] != 0) {
      at = slot_of(std::string_view(text_.data() + n.start, n.length), n.hash);
      if (slots_[at] != 0) return;
    }
    slots_[at] = (n.hash & hash_bits_) | static_cast<Slot>(n.start + 1);
    ++entries_;
  };
  NameWalk walk(registry);
  std::array<IndexedName, LEAD> ahead{};
  std::size_t read = 0;
  for (IndexedName name{}; walk.next(name); ++read) {
    IndexedName& waiting = ahead[read % LEAD];
    if (read >= LEAD) insert(waiting);
    waiting = name;
    prefetch(&slots_[name.hash & mask]);
  }
  for (std::size_t i = read > LEAD ? read - LEAD : 0; i < read; ++i)
    insert(ahead[i % LEAD]);
}

// Every entry moves to the slot its name's hash chooses in the larger table;
// the slots keep too few of the hash's bits for that, so the names are
// hashed again, which a table sized from the text seldom needs.
void RegistryIndex::grow() {
  std::vector<Slot> old(2 * slots_.size());
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (Slot slot : old) {
    if (slot == 0) continue;
    std::size_t i = name_hash(name_at(slot)) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

int RegistryIndex::code(std::string_view facname) const {
  if (slots_.empty()) return fac_code(text_, facname);
  Slot slot = slots_[slot_of(facname, name_hash(facname))];
  if (slot == 0) return -1;
  return code_after(text_, word_end(text_, name_start(slot)));
}

std::size_t RegistryIndex::name_start(Slot slot) const {
  return (slot & ~hash_bits_) - 1;
}

// A name is kept as where it starts: it runs to the word's end or its first
// NUL, and the code word follows the word.
std::string_view RegistryIndex::name_at(Slot slot) const {
  std::size_t start = name_start(slot);
  std::size_t end = word_end(text_, start);
  return as_c_string(text_.substr(start, end - start));
}

std::size_t RegistryIndex::slot_of(std::string_view name,
                                   std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot slot = slots_[i];
    if (slot == 0 ||
        (((slot ^ hash) & hash_bits_) == 0 && name_at(slot) == name))
      return i;
  }
}
