// The definition file checks: what the generator refuses, and what it
// accepts although the generated C does not compile, misbehaves at run time
// or is not what the file seems to say.
#include <algorithm>
#include <bitset>
#include <cstring>
#include <filesystem>
#include <limits>

#include "ErrFac.h"
#include "errors.h"
#include "lint.h"
#include "tarvex.h"

namespace {

// Reads one conversion that starts at content[i] == '%' and moves i past it:
// position, flags, width, precision, length modifiers and the conversion
// character. "%%" is no conversion.
void read_conversion(std::string_view content, std::size_t& i,
                     std::vector<std::string>& spelled) {
  std::size_t start = i++;
  if (i < content.size() && content[i] == '%') {
    ++i;
    return;
  }
  std::size_t letter = std::min(
      content.find_first_not_of("$-+ #0123456789.*hlLqjzt", i), content.size());
  i = std::min(letter + 1, content.size());
  spelled.emplace_back(content.substr(start, i - start));
}

// The text's conversions as written, for messages; the run-time library's
// errfac_fits decides whether they match a word. A backslash escapes the
// next character, except a '%', which C keeps as it is after an unknown
// escape.
std::vector<std::string> conversions(std::string_view content) {
  std::vector<std::string> spelled;
  for (std::size_t i = 0; i < content.size();) {
    if (content[i] == '%')
      read_conversion(content, i, spelled);
    else
      i += content[i] == '\\' && content.substr(i + 1, 1) != "%" ? 2 : 1;
  }
  return spelled;
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// A conversion's position ("%2$d" is 2), or 0 when it has none. Past the
// number of conversions any position is as wrong as another, so a long one
// stops growing there.
std::size_t position_of(const std::string& conversion) {
  std::size_t digits = conversion.find_first_not_of("0123456789", 1);
  if (digits == 1 || digits == std::string::npos || conversion[digits] != '$')
    return 0;
  constexpr std::size_t kBeyond = std::size_t{1} << 24;
  std::size_t pos = 0;
  for (std::size_t i = 1; i < digits && pos < kBeyond; ++i)
    pos = 10 * pos + static_cast<std::size_t>(conversion[i] - '0');
  return pos;
}

// The argument letter the library takes for one conversion, or 0: asked of
// the library itself, letter by letter, so that its rules stay its own.
char letter_for(const std::string& conversion) {
  std::string alone = conversion;
  if (position_of(conversion) > 0) alone.erase(1, alone.find('$'));
  for (const char* c = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
       *c != '\0'; ++c)
    if (errfac_fits(alone.c_str(), std::string(1, *c).c_str())) return *c;
  return 0;
}

// The argument word that the conversions want, or nothing when one of them
// is none the library formats, or their positions leave a gap.
std::optional<std::string> wanted_word(const std::vector<std::string>& convs) {
  std::string word;
  std::string by_position(convs.size(), '\0');
  bool positional = false;
  for (const std::string& c : convs) {
    char letter = letter_for(c);
    std::size_t pos = position_of(c);
    if (letter == 0 || pos > convs.size()) return std::nullopt;
    word += letter;
    if (pos > 0) by_position[pos - 1] = letter;
    positional = positional || pos > 0;
  }
  if (!positional) return word;
  if (by_position.find('\0') != std::string::npos) return std::nullopt;
  return by_position;
}

// What comes closest to a conversion that the library does not format: the
// conversion character alone, and, since a length modifier says which type
// is meant, the same modifier with another character.
std::string closest_conversions(const std::string& conversion) {
  if (conversion == "%") return " (write '%%' for a percent sign)";
  std::vector<std::string> near;
  char last = conversion.back();
  bool is_letter = (last >= 'a' && last <= 'z') || (last >= 'A' && last <= 'Z');
  std::string bare = std::string("%") + last;
  if (is_letter && bare != conversion)
    if (char letter = letter_for(bare))
      near.push_back(in_quotes(std::string(1, letter)) + " with " +
                     in_quotes(bare));
  if (is_letter && conversion.find_first_of("hlLqjzt") != std::string::npos) {
    std::string other = conversion;
    for (char c = 'a'; c <= 'z'; ++c) {
      other.back() = c;
      if (char letter = letter_for(other)) {
        near.push_back(in_quotes(std::string(1, letter)) + " with " +
                       in_quotes(other));
        break;
      }
    }
  }
  if (near.empty()) return "";
  return " (use " + near[0] + (near.size() > 1 ? " or " + near[1] : "") + ")";
}

// Says which argument word the conversions want, or which of them the
// library does not format and what would do instead.
std::string conversion_advice(const std::vector<std::string>& convs,
                              std::string_view args) {
  if (std::optional<std::string> word = wanted_word(convs))
    return *word == args ? "" : ": they want " + in_quotes(*word);
  std::string advice;
  for (const std::string& c : convs) {
    if (letter_for(c) != 0) continue;
    advice += advice.empty() ? ": " : "; ";
    advice += in_quotes(c) + " is no conversion the library formats" +
              closest_conversions(c);
  }
  // Each one would do; it is their positions that do not.
  if (advice.empty())
    return ": give every conversion a position from 1 to their number, or "
           "none";
  return advice;
}

// The text as C reads it: one or more string literals with blanks between,
// which C joins into one; their contents go to `content`. False when the text
// is anything else. Trailing blanks are harmless.
bool string_literals(std::string_view text, std::string& content) {
  std::size_t i = 0;
  bool any = false;
  while ((i = text.find_first_not_of(" \t", i)) != std::string_view::npos) {
    if (text[i] != '"') return false;
    std::size_t start = ++i;
    for (; i < text.size() && text[i] != '"'; ++i)
      if (text[i] == '\\') ++i;
    if (i >= text.size()) return false;
    content += text.substr(start, i - start);
    ++i;
    any = true;
  }
  return any;
}

// Whether the text is string literals that no check of a text would find
// fault with whatever is in them, which most texts are: nothing in them
// that could start a trigraph or a conversion, so that they fit an empty
// argument word. One pass, with no copy of their contents.
bool plain_literals(const char* s) {
  bool any = false;
  for (;;) {
    // A literal most often starts the text or follows the one before.
    if (*s != '"') {
      while (*s == ' ' || *s == '\t') ++s;
      if (*s == '\0') return any;
      if (*s != '"') return false;
    }
    for (++s;; ++s) {
      auto c = static_cast<unsigned char>(*s);
      // Letters and most else are above '?', where only '\\' stops.
      if (c > '?' && c != '\\') continue;
      if (c == '"') break;
      // The character a backslash escapes is in the contents too.
      if (c == '\\') c = static_cast<unsigned char>(*++s);
      if (c == '\0' || c == '?' || c == '%') return false;
    }
    ++s;
    any = true;
  }
}

// C99 replaces trigraphs before anything else, inside string literals too,
// so "??/" becomes a backslash that escapes the closing quote. Says which
// is the first trigraph in `s`, what C99 reads and, for the text of string
// literals, how to keep it; empty when there is none.
std::string trigraph_problem(std::string_view s, bool in_literal) {
  static constexpr std::string_view thirds = "=(/)'<!>-";
  static constexpr std::string_view meanings = "#[\\]^{|}~";
  for (std::size_t i = s.find("??"); i != std::string_view::npos;
       i = s.find("??", i + 1)) {
    std::size_t k = i + 2 < s.size() ? thirds.find(s[i + 2]) : thirds.npos;
    if (k != thirds.npos)
      return "the trigraph " + in_quotes(s.substr(i, 3)) +
             ", which -std=c99 reads as " +
             in_quotes(std::string(1, meanings[k])) +
             (in_literal
                  ? "; write " + in_quotes("?\\?" + std::string(1, thirds[k])) +
                        " to keep it"
                  : "");
  }
  return {};
}

// The identifier that a macro definition of `name` defines: as much of it
// as makes one. `name` begins with one.
std::string identifier_prefix(const std::string& name) {
  return name.substr(
      0, name.find_first_not_of("_abcdefghijklmnopqrstuvwxyz"
                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
}

std::string_view trim_right(std::string_view s) {
  std::size_t end = s.find_last_not_of(" \t");
  return end == std::string_view::npos ? std::string_view()
                                       : s.substr(0, end + 1);
}

char upper_byte(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), upper_byte);
  return s;
}

// Whether `a` becomes `b` in at most two edits (a byte inserted, removed,
// changed, or two next to each other swapped), bytes compared regardless of
// case.
bool near_miss(std::string_view a, std::string_view b) {
  constexpr std::size_t kEdits = 2;
  if (a.size() > b.size() + kEdits || b.size() > a.size() + kEdits)
    return false;
  auto same = [](char x, char y) { return upper_byte(x) == upper_byte(y); };
  // d[i][j]: the edits from a's first i bytes to b's first j, three rows.
  std::vector<std::vector<std::size_t>> d(
      3, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    auto& row = d[i % 3];
    const auto& up = d[(i - 1) % 3];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      row[j] = std::min({up[j] + 1, row[j - 1] + 1,
                         up[j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) &&
          same(a[i - 2], b[j - 1]))
        row[j] = std::min(row[j], d[(i - 2) % 3][j - 2] + 1);
    }
  }
  return d[a.size() % 3][b.size()] <= kEdits;
}

// The directive that an unknown keyword was most likely meant to be.
std::optional<Keyword> meant_directive(std::string_view keyword) {
  if (near_miss(keyword, ".severity")) return Keyword::kSeverity;
  if (near_miss(keyword, ".facility")) return Keyword::kFacility;
  return std::nullopt;
}

std::string_view last_component(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Reads as much of the start of an output as its banner can be in.
bool written_by_tarvex(const std::string& path, std::size_t base_size,
                       bool header) {
  int err = 0;
  InStream in = open_readable(path, err);
  if (!in) return true;
  std::string head(banner_reach(base_size), '\0');
  head.resize(std::fread(head.data(), 1, head.size(), in.get()));
  return header ? is_generated_header(head) : is_generated_source(head);
}

bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The names tarvex derives for one argument: -C names the directory its
// outputs go to, as -o does for tarvex.
FileNames output_names(const std::string& arg, const LintSettings& s) {
  return file_names(arg, s.rundir ? s.rundir->c_str() : nullptr);
}

// For what a few lines of millions take: kept out of the loop over lines,
// whose registers and code it would crowd.
#if defined(__GNUC__) || defined(__clang__)
#define RARE __attribute__((cold, noinline))
#else
#define RARE
#endif

#if defined(__GNUC__) || defined(__clang__)
#define NOINLINE __attribute__((noinline))
#else
#define NOINLINE
#endif

// What the checks of a code line's name want of each of its characters, in
// one pass over them.
struct NameScan {
  std::uint32_t hash;
  bool identifier_tail;  // each character may follow an identifier's start
};

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// The high bit of each of the eight bytes of `x`, all below 0x80, that is
// from `lo` to `hi`: no sum carries into the next byte.
constexpr std::uint64_t bytes_within(std::uint64_t x, unsigned lo,
                                     unsigned hi) {
  return (x + (0x80 - lo) * kOnes) & ~(x + (0x7F - hi) * kOnes) & kHighs;
}

// Whether each of the eight bytes may follow an identifier's start: a
// letter of either case, a digit or '_'.
constexpr bool identifier_bytes(std::uint64_t x) {
  if ((x & kHighs) != 0) return false;
  std::uint64_t letters = bytes_within(x | 0x20 * kOnes, 'a', 'z');
  std::uint64_t digits = bytes_within(x, '0', '9');
  std::uint64_t other = x ^ ('_' * kOnes);
  std::uint64_t underscores = ~(((other & ~kHighs) + ~kHighs) | other) & kHighs;
  return (letters | digits | underscores) == kHighs;
}

std::uint64_t load8(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  return x;
}

// Eight bytes of 0xFF, then eight of 0: the eight from kKeep + 8 - n on keep
// the first n bytes of a word loaded from memory, whatever the byte order.
constexpr unsigned char kKeep[16] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};

// The name is `size` bytes at `name`, in a text whose bytes may be read up
// to and including `last`: it is taken eight bytes at a time, the last word
// of a longer name overlapping the one before, and a shorter name is read
// with the bytes after it, which do not count.
NameScan scan_name(const char* name, std::size_t size, const char* last) {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ULL;
  std::uint64_t h = size;
  bool tail = true;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t x = load8(name + i);
    tail = tail && identifier_bytes(x);
    h = (h ^ x) * kMul;
  }
  if (i < size) {
    std::uint64_t x = 0;
    std::uint64_t keep = 0;
    if (size >= 8) {
      x = load8(name + size - 8);
      keep = ~std::uint64_t{0};
    } else {
      std::memcpy(&keep, kKeep + 8 - size, sizeof keep);
      if (static_cast<std::size_t>(last - name) >= 7)
        x = load8(name) & keep;
      else
        std::memcpy(&x, name, size);
    }
    tail = tail && identifier_bytes(x | ('a' * kOnes & ~keep));
    h = (h ^ x) * kMul;
  }
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ULL;
  h ^= h >> 32;
  return {static_cast<std::uint32_t>(h), tail};
}

constexpr std::size_t kBlockBits = 512;
constexpr std::size_t kWordsPerBlock = kBlockBits / 64;

// The names of one facility's code lines seen so far, as offsets of their
// NUL-terminated names into the kept text: a flat open-addressed table
// whose slots hold the low half of each name's hash, so that a probe reads
// the text only for a name of the same hash, and a growth not at all.
// Offsets of a text past 4 GiB take 64 bits. It grows only as far as the
// cache holds it: a larger facility's names go to NameBuckets.
template <class Off>
class NameTable {
 public:
  // 256 KiB of slots of 32-bit offsets: within the second-level cache of a
  // core.
  static constexpr std::size_t kMaxSlots = std::size_t{1} << 15;
  static constexpr std::size_t kMinSlots = 16;

  NameTable() { slots_.assign(kMinSlots, Slot{0, 0}); }

  // Whether one more name would make the table larger than kMaxSlots.
  bool full() const {
    return slots_.size() >= kMaxSlots && 4 * (count_ + 1) > 3 * slots_.size();
  }

  // The offset of the name already there, or none with `offset` added.
  // `hash` is that of the name at `offset`.
  std::optional<std::size_t> insert(const KeptText& text, std::size_t offset,
                                    std::uint32_t hash) {
    if (4 * (count_ + 1) > 3 * slots_.size()) grow();
    const char* name = text.at(offset);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.offset == 0) {
        s = Slot{hash, static_cast<Off>(offset + 1)};
        ++count_;
        return std::nullopt;
      }
      if (s.hash == hash && std::strcmp(text.at(s.offset - 1), name) == 0)
        return static_cast<std::size_t>(s.offset - 1);
    }
  }

  // Calls `f` with the offset and hash of each name, in no particular
  // order.
  template <class F>
  void for_each(F&& f) const {
    for (const Slot& s : slots_)
      if (s.offset != 0) f(static_cast<std::size_t>(s.offset - 1), s.hash);
  }

  // Empty, as large as the names just forgotten needed: a file's
  // facilities tend to be alike, so the next one seldom grows it again,
  // and emptying it costs no more than filling it did.
  void clear() {
    std::size_t slots = kMinSlots;
    while (4 * count_ > 3 * slots) slots *= 2;
    slots_.assign(slots, Slot{0, 0});
    count_ = 0;
  }

 private:
  struct Slot {
    std::uint32_t hash;
    Off offset;  // plus one; 0 for a free slot
  };

  void grow() {
    std::vector<Slot> old(slots_.size() * 2, Slot{0, 0});
    old.swap(slots_);
    std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.offset == 0) continue;
      std::size_t i = s.hash & mask;
      while (slots_[i].offset != 0) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

// The names of a facility too large for a NameTable in the cache. A table
// of millions of names is visited at random, a miss of the cache and of the
// TLB on every line; here each name is only written, in file order, to the
// end of one of a few thousand buckets by the top bits of its hash, and
// each bucket is searched for repeats in a table of its own that fits the
// cache: when it has grown to twice what its last search kept, so that
// repeats take no more memory than the names they repeat, and at the
// facility's end. A bucket keeps its names in the order they came, and a search
// keeps only the first of each, so the first of a name that a search meets is
// its first definition.
template <class Off>
class NameBuckets {
 public:
  // As many buckets as make one of a facility the size of the text a few
  // thousand names.
  void start(std::size_t text_size) {
    unsigned bits = kMinBits;
    while (bits < kMaxBits && (text_size >> (bits + kBytesPerBucketBits)) > 0)
      ++bits;
    shift_ = 32 - bits;
    first_search_ = std::max(kChunk, text_size / 4 * 3 / sizeof(Entry) >> bits);
    tails_.assign(std::size_t{1} << bits, Tail{});
    chunks_.assign(std::size_t{1} << bits, {});
    searched_.assign(std::size_t{1} << bits, 0);
  }

  bool started() const { return !tails_.empty(); }

  // `repeat` as for find_repeats, for what a search on the way finds.
  template <class F>
  void add(const KeptText& text, std::uint32_t hash, std::size_t offset,
           F& repeat) {
    std::size_t b = bucket_of(hash);
    Tail& t = tails_[b];
    if (t.next == t.end) make_room(text, b, repeat);
    *t.next++ = Entry{hash, static_cast<Off>(offset)};
  }

  // Calls `repeat(again, first)` with the offsets of every name not yet
  // searched that repeats one before it and of that name's first
  // definition, bucket by bucket.
  template <class F>
  void find_repeats(const KeptText& text, F& repeat) {
    for (std::size_t b = 0; b < tails_.size(); ++b)
      if (!chunks_[b].empty()) search(text, b, repeat, false);
  }

  // The chunks stay for the next large facility.
  void clear() {
    for (std::vector<Entry*>& chunks : chunks_)
      spare_.insert(spare_.end(), chunks.begin(), chunks.end());
    tails_.clear();
    chunks_.clear();
    searched_.clear();
  }

 private:
  // The low bits of the name's hash and its offset; in a bucket's search
  // table the offset plus one, 0 for a free slot.
  struct Entry {
    std::uint32_t hash;
    Off offset;
  };
  struct Tail {
    Entry* next = nullptr;
    Entry* end = nullptr;
  };
  static constexpr std::size_t kChunk = 256;
  static constexpr unsigned kMinBits = 6;
  static constexpr unsigned kMaxBits = 12;
  static constexpr unsigned kBytesPerBucketBits = 15;

  // The high bits of the hash's product with 2^32 / phi, which all its bits
  // make: the high bits of the hash alone spread names that differ in their
  // last characters unevenly, and its low bits are the slots'.
  std::size_t bucket_of(std::uint32_t hash) const {
    return static_cast<std::uint32_t>(hash * 2654435769U) >> shift_;
  }

  std::size_t size(std::size_t b) const {
    const std::vector<Entry*>& chunks = chunks_[b];
    return chunks.empty()
               ? 0
               : (chunks.size() - 1) * kChunk +
                     static_cast<std::size_t>(tails_[b].next - chunks.back());
  }

  // A full bucket that has grown to twice what its last search kept, and
  // past its share of three quarters of the text, is searched again first,
  // which may leave room in its last chunk. Until then a search would most
  // likely find nothing: most files repeat few names.
  template <class F>
  RARE void make_room(const KeptText& text, std::size_t b, F& repeat) {
    if (size(b) >= 2 * searched_[b] + first_search_)
      search(text, b, repeat, true);
    Tail& t = tails_[b];
    if (t.next != t.end) return;
    Entry* chunk = nullptr;
    if (spare_.empty()) {
      // Left unset: every entry is written before it is read.
      owned_.push_back(std::unique_ptr<Entry[]>(new Entry[kChunk]));
      chunk = owned_.back().get();
    } else {
      chunk = spare_.back();
      spare_.pop_back();
    }
    chunks_[b].push_back(chunk);
    t = Tail{chunk, chunk + kChunk};
  }

  // Reports the repeats in bucket `b`; with `keep`, keeps the first of each
  // name alone, in order, and hands the chunks left empty back.
  template <class F>
  void search(const KeptText& text, std::size_t b, F& repeat, bool keep) {
    std::vector<Entry*>& chunks = chunks_[b];
    std::size_t count = size(b);
    unsigned bits = 4;
    while ((std::size_t{1} << bits) < 2 * count) ++bits;
    std::size_t slots = std::size_t{1} << bits;
    if (seen_.size() < slots) seen_.resize(slots);
    std::fill_n(seen_.begin(), slots, Entry{0, 0});
    std::size_t kept = 0;
    Entry* out = chunks.front();
    for (std::size_t c = 0; c < chunks.size(); ++c) {
      const Entry* end =
          c + 1 < chunks.size() ? chunks[c] + kChunk : tails_[b].next;
      for (const Entry* e = chunks[c]; e != end; ++e) {
        if (std::optional<std::size_t> first = place(text, bits, *e)) {
          repeat(static_cast<std::size_t>(e->offset), *first);
          continue;
        }
        if (!keep) continue;
        if (kept > 0 && kept % kChunk == 0) out = chunks[kept / kChunk];
        *out++ = *e;
        ++kept;
      }
    }
    if (!keep) return;
    std::size_t used = (kept + kChunk - 1) / kChunk;
    spare_.insert(spare_.end(), chunks.begin() + used, chunks.end());
    chunks.resize(used);
    tails_[b] = used == 0 ? Tail{}
                          : Tail{chunks.back() + (kept - (used - 1) * kChunk),
                                 chunks.back() + kChunk};
    searched_[b] = kept;
  }

  // The first of the name of `e` in the 2^bits slots of seen_, or none with
  // `e` added.
  std::optional<std::size_t> place(const KeptText& text, unsigned bits,
                                   const Entry& e) {
    std::size_t mask = (std::size_t{1} << bits) - 1;
    for (std::size_t i = e.hash & mask;; i = (i + 1) & mask) {
      Entry& s = seen_[i];
      if (s.offset == 0) {
        s = Entry{e.hash, static_cast<Off>(e.offset + 1)};
        return std::nullopt;
      }
      if (s.hash == e.hash &&
          std::strcmp(text.at(s.offset - 1), text.at(e.offset)) == 0)
        return static_cast<std::size_t>(s.offset - 1);
    }
  }

  unsigned shift_ = 32;
  std::size_t first_search_ = 0;
  std::vector<Tail> tails_;
  std::vector<std::vector<Entry*>> chunks_;
  std::vector<std::size_t> searched_;  // what each bucket's last search kept
  std::vector<Entry> seen_;
  std::vector<std::unique_ptr<Entry[]>> owned_;
  std::vector<Entry*> spare_;
};

// One facility's names: in a NameTable, whose repeats are known at once,
// until it would outgrow the cache, then in NameBuckets, whose repeats are
// known later. `repeat(again, first)` is given those.
template <class Off>
class NameSet {
 public:
  explicit NameSet(std::size_t text_size) : text_size_(text_size) {}

  // The offset of the first definition of the name at `offset` when it is
  // known now; none when the name is new or its repeat is known later.
  template <class F>
  std::optional<std::size_t> insert(const KeptText& text, std::size_t offset,
                                    std::uint32_t hash, F& repeat) {
    if (!buckets_.started()) {
      if (!table_.full()) return table_.insert(text, offset, hash);
      buckets_.start(text_size_);
      table_.for_each([&](std::size_t there, std::uint32_t there_hash) {
        buckets_.add(text, there_hash, there, repeat);
      });
    }
    buckets_.add(text, hash, offset, repeat);
    return std::nullopt;
  }

  // The repeats not yet known, then the facility's names are forgotten.
  template <class F>
  void finish(const KeptText& text, F& repeat) {
    if (buckets_.started()) buckets_.find_repeats(text, repeat);
    buckets_.clear();
    table_.clear();
  }

 private:
  NameTable<Off> table_;
  NameBuckets<Off> buckets_;
  std::size_t text_size_;
};

// The names whose offsets fit the text.
class Names {
 public:
  explicit Names(std::size_t text_size) {
    if (text_size < std::numeric_limits<std::uint32_t>::max())
      small_.emplace(text_size);
    else
      large_.emplace(text_size);
  }
  template <class F>
  std::optional<std::size_t> insert(const KeptText& text, std::size_t offset,
                                    std::uint32_t hash, F& repeat) {
    return small_ ? small_->insert(text, offset, hash, repeat)
                  : large_->insert(text, offset, hash, repeat);
  }
  template <class F>
  void finish(const KeptText& text, F& repeat) {
    if (small_)
      small_->finish(text, repeat);
    else
      large_->finish(text, repeat);
  }

 private:
  // Exactly one is set: 32-bit offsets where the text allows.
  std::optional<NameSet<std::uint32_t>> small_;
  std::optional<NameSet<std::uint64_t>> large_;
};

}  // namespace

KeptText::KeptText(std::string text)
    : size_(text.size()),
      breaks_((text.size() + 63) / 64, 0),
      lines_(std::make_unique<LineReader>(std::move(text))) {
  block_counts_.reserve(size_ / kBlockBits + 1);
}

// The reader counts each newline it skips after a line, and a line's own
// newline among them: there are at least as many bytes between a line's
// end and the next one's start as breaks.
void KeptText::line_read(const char* start, LineNo line) {
  if (line == 1) base_ = start;
  std::size_t bit = offset(start);
  for (; last_line_ < line; ++last_line_) {
    --bit;
    breaks_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
}

namespace {

LineNo bits_in(std::uint64_t word) {
  return static_cast<LineNo>(std::bitset<64>(word).count());
}

}  // namespace

// A line asked about has been read, and so has every line before its
// block: their counts are final.
LineNo KeptText::line_of(std::size_t offset) const {
  std::size_t block = offset / kBlockBits;
  while (block_counts_.size() <= block) {
    std::size_t next = block_counts_.size();
    LineNo before = 0;
    if (next > 0) {
      before = block_counts_.back();
      for (std::size_t w = (next - 1) * kWordsPerBlock;
           w < next * kWordsPerBlock && w < breaks_.size(); ++w)
        before += bits_in(breaks_[w]);
    }
    block_counts_.push_back(before);
  }
  std::size_t word = offset / 64;
  LineNo before = block_counts_[block];
  for (std::size_t w = block * kWordsPerBlock; w < word; ++w)
    before += bits_in(breaks_[w]);
  std::uint64_t below = (std::uint64_t{1} << (offset % 64)) - 1;
  if (word < breaks_.size()) before += bits_in(breaks_[word] & below);
  return before + 1;
}

class DefinitionChecker {
 public:
  DefinitionChecker(DefinitionRun& run, int file, std::string basename,
                    const RecordSinks& sinks)
      : run_(run), file_(file), basename_(std::move(basename)), sinks_(sinks) {}

  void check(KeptText& text) {
    text_ = &text;
    names_.emplace(text.size());
    LineReader& lines = text.lines();
    while (!lines.eof()) {
      char* buf = lines.next();
      line_ = lines.lineno();
      text.line_read(buf, line_);
      LineKind kind = line_kind(buf);
      if (kind == LineKind::kDirective)
        directive(buf);
      else if (kind == LineKind::kCode)
        code_line(buf);
    }
    finish();
  }

 private:
  Place here() const { return {file_, line_}; }

  void finish() {
    finish_names();
    if (!saw_facility_)
      report.add({file_, 1}, Rule::no_facility,
                 "no '.facility' directive: tarvex refuses the file");
    else if (shortname_ && code_lines_ == 0)
      report.add(facility_at_, Rule::empty_table,
                 "facility " + in_quotes(longname_) +
                     " has no code lines: its table would be an empty "
                     "array, which C refuses");
  }

  void directive(char* buf) {
    DirectiveLine d = split_directive(buf);
    if (d.kind == Keyword::kFacility)
      facility();
    else if (d.kind == Keyword::kSeverity)
      severity();
    else
      unknown_directive(d.keyword);
  }

  // tarvex ignores the line. A misspelt '.severity' or '.facility' where
  // none is in force would make it refuse every line the directive was
  // meant for; the lines are then read as if it were the one meant, so
  // that their own problems show, and the refusal is said once.
  void unknown_directive(std::string_view keyword) {
    std::optional<Keyword> meant = meant_directive(keyword);
    std::string name = meant == Keyword::kSeverity ? ".severity" : ".facility";
    std::string text =
        "unknown directive " + in_quotes(keyword) + " is ignored";
    if (meant) text += "; did you mean " + in_quotes(name) + "?";
    bool stands_in =
        (meant == Keyword::kSeverity && saw_facility_ && !in_severity_) ||
        (meant == Keyword::kFacility && !saw_facility_);
    if (stands_in) text += " The lines after it are checked as if it were.";
    report.add(here(), Rule::unknown_directive, text);
    if (!stands_in) return;
    stand_in_ = {line_, std::string(keyword), *meant, false};
    if (*meant == Keyword::kSeverity)
      severity();
    else
      facility();
  }

  // The first line that tarvex refuses because it ignored the stand-in
  // directive; false if there is none.
  bool refused_for_stand_in(Keyword needed, const char* what) {
    if (stand_in_.line == 0 || stand_in_.kind != needed || stand_in_.said)
      return false;
    stand_in_.said = true;
    Rule rule = needed == Keyword::kSeverity ? Rule::code_line_before_severity
                                             : Rule::severity_before_facility;
    report.add(here(), rule,
               std::string(what) + ", as tarvex ignores " +
                   in_quotes(stand_in_.keyword) + " on line " +
                   std::to_string(stand_in_.line) +
                   ": tarvex refuses the file");
    return true;
  }

  void facility() {
    if (stand_in_.line != line_) stand_in_ = {};
    saw_facility_ = true;
    in_severity_ = false;
    passes_on_ = false;
    finish_names();
    names_mark_ = report.mark();
    count_ = 0;
    code_lines_ = 0;
    facility_at_ = here();
    std::string longname = gettok(nullptr, WORD_DELIMS);
    std::string shortname = gettok(nullptr, WORD_DELIMS);
    if (longname.empty() || shortname.empty()) {
      report.add(here(), Rule::facility_without_names,
                 std::string("'.facility' without a ") +
                     (longname.empty() ? "long name" : "short name"));
      shortname_.reset();
      return;
    }
    longname_ = longname;
    shortname_ = shortname;
    makes_identifiers_ = is_identifier(shortname + "FACILITY");
    check_second_facility();
    check_shared_facility();
    check_facility_code();
    check_longname();
    if (!makes_identifiers_)
      report.add(here(), Rule::short_name_not_identifier,
                 "short name " + in_quotes(shortname) +
                     " does not make C identifiers: the header's "
                     "declaration of " +
                     in_quotes(shortname + "errinit") + " would not compile");
    if (sinks_.facility)
      sinks_.facility(FacilityRecord{longname_, *shortname_, here()});
    passes_on_ = static_cast<bool>(sinks_.code);
  }

  // The long name is written into comments of both outputs and into the
  // string literal that the init routine stores.
  void check_longname() {
    if (longname_.find('"') != std::string::npos ||
        longname_.find('\\') != std::string::npos)
      report.add(here(), Rule::long_name_breaks_string,
                 "long name " + in_quotes(longname_) +
                     " holds a double quote or backslash, which breaks the "
                     "init routine's string literal");
    if (longname_.find("*/") != std::string::npos)
      report.add(here(), Rule::long_name_closes_comment,
                 "long name " + in_quotes(longname_) +
                     " holds '*/', which closes the comment that names it in "
                     "both outputs: the rest does not compile");
    if (std::string tri = trigraph_problem(longname_, false); !tri.empty())
      report.add(here(), Rule::long_name_breaks_string,
                 "long name " + in_quotes(longname_) + " holds " + tri +
                     " in the init routine's string literal");
  }

  void check_second_facility() {
    if (!first_facility_) {
      first_facility_ = here();
      check_guard();
      return;
    }
    report
        .add(here(), Rule::second_facility,
             "second '.facility' directive: the source will hold only the "
             "last facility's table")
        .notes.push_back({*first_facility_, "the first one is here"});
  }

  // Two files of one facility would both fill its entry of the facility
  // array.
  void check_shared_facility() {
    auto [it, fresh] = run_.facilities_.emplace(longname_, here());
    if (fresh || it->second.file == file_) return;
    report
        .add(here(), Rule::facility_in_two_files,
             "facility " + in_quotes(longname_) +
                 " is defined in another file too: both init routines fill "
                 "its entry of the facility array")
        .notes.push_back({it->second, "the other definition is here"});
    it->second = here();
  }

  void check_facility_code() {
    const Entry* entry = run_.reg_.find(longname_);
    if (!entry) {
      report.add(here(), Rule::facility_not_in_registry,
                 "facility " + in_quotes(longname_) +
                     " is not in the registry (" + run_.reg_.describe() + ")");
      return;
    }
    long max = run_.settings_.max_facilities;
    if (entry->code >= 0 && entry->code < max) return;
    report
        .add(here(), Rule::facility_code_outside_array,
             "facility code " + std::to_string(entry->code) + " of " +
                 in_quotes(longname_) + " is not from 0 to " +
                 std::to_string(max - 1) +
                 ": its init routine would store outside the facility array")
        .notes.push_back({entry->at, in_quotes(longname_) + " has code " +
                                         std::to_string(entry->code) +
                                         " here"});
  }

  void check_guard() {
    std::string guard = basename_ + "_H";
    if (!is_identifier(guard))
      report.add(here(), Rule::guard_not_identifier,
                 "include guard " + in_quotes(guard) +
                     " is not a C identifier (it comes from the file name)");
  }

  void severity() {
    refused_for_stand_in(Keyword::kFacility,
                         "'.severity' before any '.facility'");
    if (stand_in_.kind == Keyword::kSeverity && stand_in_.line != line_)
      stand_in_ = {};
    if (!saw_facility_) {
      report.add(here(), Rule::severity_before_facility,
                 "'.severity' before any '.facility'");
      return;
    }
    in_severity_ = true;
    severity_line_ = line_;
    severity_word_ = gettok(nullptr, WORD_DELIMS);
    severity_ = std::string(severity_word_);
    if (is_severity_name(severity_)) return;
    std::string text =
        "unknown severity " + in_quotes(severity_) + " is taken as SUCCESS (0)";
    if (is_severity_name(upper(severity_)))
      text += "; did you mean " + in_quotes(upper(severity_)) + "?";
    report.add(here(), Rule::unknown_severity, text);
  }

  void code_line(char* buf) {
    ++code_lines_;
    if (!in_severity_) {
      report.add(here(), Rule::code_line_before_severity,
                 buf[0] == '\0' || is_space(buf[0])
                     ? "blank or indented first line is a code line before "
                       "any '.severity'"
                     : "code line before any '.severity' of its facility");
      return;
    }
    refused_for_stand_in(Keyword::kSeverity,
                         "code line before any '.severity' of its facility");
    if (++count_ == MAX_CODES + 1)
      report.add(here(), Rule::too_many_codes,
                 "facility " + in_quotes(longname_) + " has more than " +
                     std::to_string(MAX_CODES) + " errors");
    const CodeLine cl = split_code_line(buf);
    check_name(cl.name,
               scan_name(cl.name, cl.name_size, text_->at(text_->size())));
    // Most lines have no argument word and a plain text: nothing to check.
    if (cl.args[0] != '\0' || !plain_literals(cl.text))
      check_text(cl, check_args(cl.args));
    if (passes_on_) pass_on(cl);
  }

  // Out of the line's checks, which need its registers more when nothing
  // sees the lines.
  NOINLINE void pass_on(const CodeLine& cl) {
    sinks_.code(CodeRecord{longname_, *shortname_, count_ - 1,
                           std::string_view(cl.name, cl.name_size),
                           std::string_view(cl.args, cl.args_size),
                           std::string_view(cl.text, cl.text_size),
                           severity_word_, here()});
  }

  // The short name makes identifiers, so the macro is one when the name
  // is made of identifier characters alone.
  void check_name(const char* name, const NameScan& scan) {
    auto late = [this](std::size_t again, std::size_t first) {
      late_repeat(again, first);
    };
    if (std::optional<std::size_t> first =
            names_->insert(*text_, text_->offset(name), scan.hash, late))
      name_repeated(here(), name, *first, std::nullopt);
    if (shortname_ && makes_identifiers_ && !scan.identifier_tail) {
      std::string macro = *shortname_ + name;
      report.add(here(), Rule::error_name_not_identifier,
                 "macro " + in_quotes(macro) +
                     " is not a C identifier: its '#define' defines " +
                     in_quotes(identifier_prefix(macro)) + " instead");
    }
  }

  // `as_of` is the mark of a repeat found after its line was checked.
  void name_repeated(Place at, const char* name, std::size_t first,
                     std::optional<std::size_t> as_of) {
    bool keep = as_of ? report.keeps_as_of(*as_of, at) : report.keeps(at);
    std::string text =
        keep ? "error name " + in_quotes(name) + " is defined again"
             : std::string();
    Rule rule = Rule::error_name_repeated;
    Diagnostic& d = as_of ? report.add_as_of(*as_of, at, rule, text)
                          : report.add(at, rule, text);
    if (!d.text.empty())
      d.notes.push_back(
          {{file_, text_->line_of(first)}, "the first definition is here"});
  }

  // The repeats of a large facility are found after their lines; they
  // sort on their lines as if found there. Nothing else those lines report
  // comes before the name's check but the facility's one too_many_codes,
  // and the table holds more names than that line's: it is checked in turn.
  static_assert(NameTable<std::uint32_t>::kMaxSlots / 4 * 3 > MAX_CODES + 1,
                "the line past MAX_CODES must be checked before deferring");
  void late_repeat(std::size_t again, std::size_t first) {
    name_repeated({file_, text_->line_of(again)}, text_->at(again), first,
                  names_mark_);
  }

  void finish_names() {
    auto late = [this](std::size_t again, std::size_t first) {
      late_repeat(again, first);
    };
    names_->finish(*text_, late);
  }

  // False when the argument word is broken already.
  bool check_args(std::string_view args) {
    if (args.find_first_of("\"\\") == std::string_view::npos) return true;
    report.add(here(), Rule::argument_word_breaks_string,
               "argument word " + in_quotes(args) +
                   " holds a double quote or backslash, which breaks its "
                   "C string");
    return false;
  }

  // The text is copied into the C table as it stands: it must be a string
  // literal, or a macro that names one, which cannot be checked further.
  void check_text(const CodeLine& cl, bool args_fine) {
    std::string_view text = trim_right(cl.text);
    std::string& content = content_;
    content.clear();
    if (text.empty()) {
      std::string args = cl.args[0] ? "; " + in_quotes(cl.args) +
                                          " is read as its argument word"
                                    : "";
      report.add(here(), Rule::missing_text,
                 "code line has no message text: its table entry would "
                 "leave the text a null pointer" +
                     args);
    } else if (string_literals(text, content)) {
      if (std::string tri = trigraph_problem(text, true); !tri.empty())
        report.add(here(), Rule::text_trigraph, "message text holds " + tri);
      if (args_fine) check_conversions(cl.args, content);
    } else if (!is_identifier(text)) {
      report.add(here(), Rule::text_not_a_string,
                 "message text is neither one C string literal nor one "
                 "identifier: the generated table would not compile");
    }
  }

  void check_conversions(const char* args_cstr, const std::string& content) {
    if (errfac_fits(content.c_str(), args_cstr)) return;
    std::string_view args = args_cstr;
    if (!report.keeps(here())) {
      report.add(here(), Rule::conversions_mismatch, {});
      return;
    }
    std::vector<std::string> convs = conversions(content);
    std::string spelled = in_quotes(joined(convs));
    std::string text =
        args.empty()
            ? "the text's conversions " + spelled + " have no argument word"
        : convs.empty()
            ? "argument word " + in_quotes(args) +
                  " does not match the text, which has no conversions"
            : "argument word " + in_quotes(args) +
                  " does not match the text's conversions " + spelled;
    report.add(here(), Rule::conversions_mismatch,
               text + conversion_advice(convs, args));
  }

  DefinitionRun& run_;
  int file_;
  std::string basename_;
  const RecordSinks& sinks_;
  LineNo line_ = 0;
  bool saw_facility_ = false;
  bool in_severity_ = false;
  std::size_t count_ = 0;       // the code lines that number codes
  std::size_t code_lines_ = 0;  // also those that tarvex refuses
  std::string longname_;
  std::string severity_;
  std::string_view severity_word_;  // the same, in the text
  LineNo severity_line_ = 0;
  // A misspelt directive read as the one meant (on no line: none), and
  // whether the refusal it hides has been said.
  struct StandIn {
    LineNo line = 0;
    std::string keyword;
    Keyword kind = Keyword::kOther;
    bool said = false;
  };
  StandIn stand_in_;
  bool passes_on_ = false;  // to the sink
  std::optional<std::string> shortname_;
  Place facility_at_{};
  std::optional<Place> first_facility_;
  bool makes_identifiers_ = false;  // the short name, as a macro's start
  KeptText* text_ = nullptr;
  std::optional<Names> names_;
  std::size_t names_mark_ = 0;  // the report's when the facility began
  std::string content_;         // the text's literal, kept for its buffer
};

void DefinitionRun::check_outputs(const std::string& arg, const FileNames& out,
                                  int file) {
  Place at{file, 1};
  auto [it, fresh] = outputs_.emplace(out.hfile, at);
  if (!fresh)
    report
        .add(at, Rule::same_outputs,
             "this file's outputs " + out.hfile + " and " + out.cfile +
                 " are those of another file too: the later run overwrites "
                 "them")
        .notes.push_back({it->second, "the other file is here"});
  if (last_component(out.basename) == "errors")
    report.add(at, Rule::base_name_errors,
               "base name " + in_quotes(out.basename) + " makes tarvex write " +
                   out.hfile +
                   ", which the generated source then includes in place of "
                   "the run-time library's errors.h");
  if (out.basename.empty() ||
      (!settings_.rundir && arg.find('/') != std::string::npos))
    report.add(at, Rule::outputs_elsewhere,
               "outputs would go to " + in_quotes(out.hfile) + " and " +
                   in_quotes(out.cfile) +
                   ": tarvex names them after the argument up to its first "
                   "dot");
  for (const std::string* output : {&out.hfile, &out.cfile})
    if (is_regular_file(*output) &&
        !written_by_tarvex(*output, out.basename.size(), output == &out.hfile))
      report.add(
          at, Rule::overwrites_foreign_file,
          "tarvex would overwrite " + *output + ", which it did not write");
}

// A file named twice is read once: its second run writes the same outputs
// again and changes nothing.
std::unique_ptr<LineReader> DefinitionRun::lint(const std::string& arg,
                                                const RecordSinks& sinks) {
  FileNames names = output_names(arg, settings_);
  const std::string& path = names.cmdfile;
  if (!files_.insert(path).second) return nullptr;
  int file = report.file(path);
  report.mute(settings_.quiet);
  check_outputs(arg, names, file);
  report.mute(false);
  std::optional<std::string> text = read_file(path);
  if (!text) return nullptr;
  KeptText kept(std::move(*text));
  report.mute(settings_.quiet);
  DefinitionChecker(*this, file, names.basename, sinks).check(kept);
  report.mute(false);
  return kept.release();
}
