// --format=pot: a gettext template of the message texts, for translators.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalog.h"
#include "errors.h"

namespace {

// msgfmt -c wants these fields; msginit fills them in for a language. No
// creation date, so that the template changes only with the texts.
const char* const kHeader =
    "#, fuzzy\n"
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Project-Id-Version: PACKAGE VERSION\\n\"\n"
    "\"Report-Msgid-Bugs-To: \\n\"\n"
    "\"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\\n\"\n"
    "\"Last-Translator: FULL NAME <EMAIL@ADDRESS>\\n\"\n"
    "\"Language-Team: LANGUAGE <LL@li.org>\\n\"\n"
    "\"Language: \\n\"\n"
    "\"MIME-Version: 1.0\\n\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\"Content-Transfer-Encoding: 8bit\\n\"\n";

// ASCII, which most texts are, is passed eight bytes at a time.
bool is_utf8(std::string_view s) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  for (std::size_t i = 0, len = 0; i < s.size(); i += len) {
    if (i + 8 <= s.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, s.data() + i, 8);
      len = 8;
      if ((word & kHigh) == 0) continue;
    }
    if (static_cast<unsigned char>(s[i]) < 0x80)
      len = 1;
    else if ((len = utf8_sequence(s, i)) == 0)
      return false;
  }
  return true;
}

// A text that is a macro has no msgid the catalogue knows; the empty msgid
// is the header's; and gettext looks a text up byte for byte, so one that is
// no UTF-8 could not be written as the UTF-8 template wants.
bool translatable(const std::optional<std::string_view>& text) {
  return text && !text->empty() && is_utf8(*text);
}

// The bytes of a msgid that stand for themselves, which most are: runs of
// them go out whole.
bool po_plain(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte != 0x7F && c != '"' && c != '\\';
}

// A msgid none of whose bytes needs an escape, as most are: checked a word
// at a time for a control byte, DEL, '"' or '\\', the four tests of a word
// taken together.
bool po_plain_all(std::string_view s) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  // The high bit of each byte below 0x20 is set, and maybe some of the
  // bytes after it, which is no matter, as any set one sends the text on
  // to the escaping.
  auto bad = [](std::uint64_t w) {
    auto zero = [](std::uint64_t x) { return (x - kOnes) & ~x; };
    return (((w - kOnes * 0x20) & ~w) | zero(w ^ (kOnes * 0x7F)) |
            zero(w ^ (kOnes * '"')) | zero(w ^ (kOnes * '\\'))) &
           kHigh;
  };
  std::size_t n = s.size();
  if (n < 8) return std::all_of(s.begin(), s.end(), po_plain);
  std::uint64_t w = 0;
  for (std::size_t i = 0; i + 8 < n; i += 8) {
    std::memcpy(&w, s.data() + i, 8);
    if (bad(w) != 0) return false;
  }
  // The last bytes in a word that overlaps the one before.
  std::memcpy(&w, s.data() + n - 8, 8);
  return bad(w) == 0;
}

// A text written as one literal with nothing in it to decode or to escape,
// as most are, is what its quotes hold: found so without decoding it.
std::optional<std::string_view> plain_literal(std::string_view written) {
  if (written.size() < 2 || written.front() != '"' || written.back() != '"')
    return std::nullopt;
  std::string_view inside = written.substr(1, written.size() - 2);
  if (!po_plain_all(inside)) return std::nullopt;
  return inside;
}

// The code lines of the catalogue numbered through its facilities in
// order: a use of a text is one number.
class UseNumbers {
 public:
  explicit UseNumbers(const Catalog& catalog) {
    for (const CatalogFacility& f : catalog.facilities) {
      facs_.push_back(&f);
      starts_.push_back(total_);
      total_ += f.size();
    }
    // The facility of the first use of every block of 2^kBlockBits uses,
    // up to the block that holds the end, and after it the last facility.
    for (std::size_t k = 0, block = 0; block <= total_ >> kBlockBits; ++block) {
      std::size_t use = block << kBlockBits;
      while (k + 1 < starts_.size() && starts_[k + 1] <= use) ++k;
      block_facility_.push_back(k);
    }
    block_facility_.push_back(starts_.empty() ? 0 : starts_.size() - 1);
  }
  std::size_t total() const { return total_; }
  std::pair<const CatalogFacility*, std::size_t> at(std::size_t use) const {
    std::size_t k = facility_of(use);
    return {facs_[k], use - starts_[k]};
  }
  // Searched among the facilities of the use's block, which are one or a
  // few where facilities are not small.
  std::size_t facility_of(std::size_t use) const {
    std::size_t block = use >> kBlockBits;
    auto low = static_cast<std::ptrdiff_t>(block_facility_[block]);
    auto high = static_cast<std::ptrdiff_t>(block_facility_[block + 1]) + 1;
    return static_cast<std::size_t>(
        std::upper_bound(starts_.begin() + low, starts_.begin() + high, use) -
        starts_.begin() - 1);
  }
  // The same for a use in facility k or after it: a text's uses rise, and
  // its next facility is most often the next or one a few after.
  std::size_t facility_from(std::size_t use, std::size_t k) const {
    std::size_t low = k;  // its start is not past the use
    std::size_t high = k + 1;
    for (std::size_t step = 1; high < starts_.size() && starts_[high] <= use;
         step *= 2) {
      low = high;
      high = low + step * 2;
    }
    high = std::min(high, starts_.size());
    return static_cast<std::size_t>(
        std::upper_bound(starts_.begin() + static_cast<std::ptrdiff_t>(low),
                         starts_.begin() + static_cast<std::ptrdiff_t>(high), use) -
        starts_.begin() - 1);
  }
  const CatalogFacility& facility(std::size_t k) const { return *facs_[k]; }
  std::size_t start(std::size_t facility) const { return starts_[facility]; }

 private:
  static constexpr int kBlockBits = 10;
  std::vector<const CatalogFacility*> facs_;
  std::vector<std::size_t> starts_;
  std::size_t total_ = 0;
  std::vector<std::size_t> block_facility_;
};

// Two texts as written, compared here rather than by the library's call, as
// most are a few bytes.
inline bool same_bytes(std::string_view a, std::string_view b) {
  std::size_t n = a.size();
  if (n != b.size()) return false;
  auto word = [](const char* p, auto w) {
    std::memcpy(&w, p, sizeof w);
    return w;
  };
  const char* x = a.data();
  const char* y = b.data();
  if (n < 4) {
    for (std::size_t i = 0; i < n; ++i)
      if (x[i] != y[i]) return false;
    return true;
  }
  if (n < 8)  // the two ends overlap in the middle
    return word(x, std::uint32_t{}) == word(y, std::uint32_t{}) &&
           word(x + n - 4, std::uint32_t{}) == word(y + n - 4, std::uint32_t{});
  for (std::size_t i = 0; i + 8 < n; i += 8)
    if (word(x + i, std::uint64_t{}) != word(y + i, std::uint64_t{})) return false;
  return word(x + n - 8, std::uint64_t{}) == word(y + n - 8, std::uint64_t{});
}

// A hash of a text taken a word at a time, inline: most texts are short,
// and the library's hash is a call that takes them a byte at a time at the
// end. Its top bits are a slot's tag, so the words are mixed to the end.
std::size_t text_hash(std::string_view s) {
  constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15ULL;
  auto mix = [](std::uint64_t h, std::uint64_t w) {
    h = (h ^ w) * kOdd;
    return h ^ (h >> 32);
  };
  const char* p = s.data();
  std::size_t n = s.size();
  std::uint64_t h = mix(0, n);
  std::uint64_t w = 0;
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&w, p + i, 8);
      h = mix(h, w);
    }
    std::memcpy(&w, p + n - 8, 8);  // overlaps the word before
  } else if (n >= 4) {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + n - 4, 4);
    w = low | std::uint64_t{high} << 32;
  } else {
    for (std::size_t i = 0; i < n; ++i)
      w |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  }
  h = mix(h, w);
  // The end of splitmix64, so that every bit of the words moves the top.
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ULL;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBULL;
  return static_cast<std::size_t>(h ^ (h >> 31));
}

// Every translatable use chained to the next use of its text, and the first
// use of each text marked: a few bytes a use, as a catalogue may hold
// millions of code lines of one text. The texts are looked up in a table of
// the uses that stand for them, made while the chains are and let go after;
// as the uses are taken from the last, what stands for a text at the end is
// its first use.
template <class Index>
class TextUses {
 public:
  static constexpr Index kNone = ~Index{0};

  TextUses(const Catalog& catalog, const UseNumbers& numbers)
      : numbers_(numbers),
        total_(numbers.total()),
        // Only the translatable uses are read, and each is set.
        next_(new Index[total_]),
        firsts_((total_ + 63) / 64) {
    Table table(*this, numbers.total());
    std::string scratch;
    // A text written as the line before wrote it is the same text, in the
    // same slot: runs of lines of one text are common, and are chained
    // without being decoded, hashed and looked up again. The table learns
    // the run's last use, which is its first in the file, where it ends.
    std::string_view last_written;
    bool last_translatable = false;
    Index run = kNone;
    // Backwards, so that each use is chained to the one after it.
    for (std::size_t k = catalog.facilities.size(); k-- > 0;) {
      const CatalogFacility& f = catalog.facilities[k];
      auto start = static_cast<Index>(numbers.start(k));
      for (std::size_t i = f.size(); i-- > 0;) {
        std::string_view written = f.as_written(i);
        auto use = static_cast<Index>(start + i);
        if (!last_written.empty() && same_bytes(written, last_written)) {
          if (last_translatable) {
            next_[use] = run;
            run = use;
          }
          continue;
        }
        if (run != kNone) table.stand_last(run);
        run = kNone;
        std::optional<std::string_view> said = plain_literal(written);
        if (!said) said = literal_text(written, scratch);
        last_written = written;
        last_translatable = translatable(said);
        if (!last_translatable) continue;
        next_[use] = table.replace(*said, written, use);
        run = use;
      }
    }
    if (run != kNone) table.stand_last(run);
    table.each([this](Index use) { firsts_[use / 64] |= std::uint64_t{1} << (use % 64); });
  }
  // A bit a use, in order of the uses, set for the first of each text.
  const std::vector<std::uint64_t>& firsts() const { return firsts_; }
  Index next(Index use) const { return next_[use]; }
  std::optional<std::string_view> text(std::size_t use,
                                       std::string& scratch) const {
    auto [fac, i] = numbers_.at(use);
    return fac->text(i, scratch);
  }

 private:
  // Open addressing of uses, each standing for its text. The bits of a slot
  // that its use leaves free hold the top bits of its text's hash, so that a
  // probe seldom decodes a text it then finds to differ.
  class Table {
   public:
    Table(const TextUses& uses, std::size_t total)
        : uses_(uses), total_(total), slots_(16, kNone) {
      // All ones in the use's bits is none, as the whole slot is.
      while (use_bits_ < kBits && (Index{1} << use_bits_) - 1 < total) ++use_bits_;
      tag_bits_ = kBits - use_bits_;
    }
    // The use that stood for `text`, written as `written`, or kNone; `use`
    // stands for it now.
    Index replace(std::string_view text, std::string_view written, Index use) {
      std::size_t hash = text_hash(text);
      std::size_t slot = find(text, written, hash);
      Index before = slots_[slot];
      slots_[slot] = tagged(use, hash);
      last_slot_ = slot;
      last_hash_ = hash;
      if (before == kNone) {
        if (++count_ * 4 >= slots_.size() * 3) {
          grow(use);
          last_slot_ = find(text, written, hash);
        }
        return kNone;
      }
      return use_of(before);
    }
    // Each use that stands for a text.
    template <class Visit>
    void each(Visit visit) const {
      for (Index at : slots_)
        if (at != kNone) visit(use_of(at));
    }
    // `use` stands for the text of the last replace() now.
    void stand_last(Index use) { slots_[last_slot_] = tagged(use, last_hash_); }

   private:
    static constexpr int kBits = sizeof(Index) * 8;
    Index tag_of(std::size_t hash) const {
      return tag_bits_ == 0 ? 0 : static_cast<Index>(hash >> (64 - tag_bits_));
    }
    Index tagged(Index use, std::size_t hash) const {
      return tag_bits_ == 0 ? use : (tag_of(hash) << use_bits_) | use;
    }
    Index use_of(Index slot) const {
      return tag_bits_ == 0 ? slot : slot & ((Index{1} << use_bits_) - 1);
    }
    // A use whose text is written alike has the same text, which then
    // need not be decoded to be compared.
    std::size_t find(std::string_view text, std::string_view written,
                     std::size_t hash) {
      std::size_t mask = slots_.size() - 1;
      Index tag = tagged(0, hash);
      for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        Index at = slots_[slot];
        if (at == kNone) return slot;
        if ((at ^ tag) != use_of(at)) continue;
        auto [fac, i] = uses_.numbers_.at(use_of(at));
        if (same_bytes(fac->as_written(i), written) || *fac->text(i, scratch_) == text)
          return slot;
      }
    }
    // Each text found again costs a decoding, so the table is grown to
    // what the rest of the file looks to need: the uses from `use` on have
    // been seen, and the rest are taken to bring new texts at the rate they
    // did, once enough are seen to tell it. A file whose texts all differ
    // then grows it once rather than a score of times.
    void grow(Index use) {
      std::size_t size = slots_.size() * 2;
      std::size_t seen = total_ - use;
      if (seen >= kSeenToTell) {
        auto rest = static_cast<double>(use) * static_cast<double>(count_) /
                    static_cast<double>(seen);
        auto expect = count_ + static_cast<std::size_t>(rest);
        while (size / 4 * 3 <= expect) size *= 2;
      }
      std::vector<Index> old(size, kNone);
      old.swap(slots_);
      std::size_t mask = slots_.size() - 1;
      for (Index at : old)
        if (at != kNone) {
          std::size_t slot = text_hash(*uses_.text(use_of(at), scratch_)) & mask;
          while (slots_[slot] != kNone) slot = (slot + 1) & mask;
          slots_[slot] = at;
        }
    }
    static constexpr std::size_t kSeenToTell = 4096;
    const TextUses& uses_;
    std::size_t total_;
    std::vector<Index> slots_;
    std::size_t count_ = 0;
    std::size_t last_slot_ = 0;
    std::size_t last_hash_ = 0;
    int use_bits_ = 0;
    int tag_bits_ = 0;
    std::string scratch_;
  };

  const UseNumbers& numbers_;
  std::size_t total_;
  std::unique_ptr<Index[]> next_;
  std::vector<std::uint64_t> firsts_;  // a bit a use
};

// The bytes of a short piece, as most of a comment line's are, copied
// without a call: the two ends of it overlap in the middle.
inline char* copy_piece(char* to, std::string_view s) {
  std::size_t n = s.size();
  const char* from = s.data();
  if (n >= 8 && n <= 16) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 16) {
    std::memcpy(to, from, n);
  } else {
    for (std::size_t k = 0; k < n; ++k) to[k] = from[k];
  }
  return to + n;
}

// The padding of a comment line's pieces.
using Padded = PaddedBytes<32>;

// What a facility's comment lines start with: "#. " and its short name for
// a use's macro, "#: ", its file and ':' for its place.
struct CommentHeads {
  Padded use;
  std::string place;
};

std::vector<CommentHeads> comment_heads(const Catalog& catalog) {
  std::vector<CommentHeads> heads(catalog.facilities.size());
  std::transform(catalog.facilities.begin(), catalog.facilities.end(),
                 heads.begin(), [](const CatalogFacility& f) {
                   CommentHeads h{Padded(), "#: " + f.file + ":"};
                   h.use.assign("#. " + f.prefix);
                   return h;
                 });
  return heads;
}

// A stretch of the document reserved for many lines at once, so that a
// line is written with no look at the document's room; what the lines
// wrote is committed where the stretch ends, before any other piece.
class Stretch {
 public:
  explicit Stretch(Document& out) : out_(out) {}
  Stretch(const Stretch&) = delete;
  Stretch& operator=(const Stretch&) = delete;
  ~Stretch() { end(); }
  // Where n bytes may be written, n at most Document::kReserveMost.
  char* room(std::size_t n) {
    if (static_cast<std::size_t>(limit_ - at_) < n) {
      end();
      at_ = out_.reserve(Document::kReserveMost);
      limit_ = at_ + Document::kReserveMost;
    }
    return at_;
  }
  // The lines written so far end at `to`.
  void wrote(char* to) { at_ = to; }
  // The document with what the lines wrote, for a piece put otherwise.
  Document& end() {
    if (at_ != nullptr) out_.commit(at_);
    at_ = limit_ = nullptr;
    return out_;
  }

 private:
  Document& out_;
  char* at_ = nullptr;
  char* limit_ = nullptr;
};

// One use's "#. MACRO, argument word "ARGS"" line, put as one piece.
inline void put_use_line(Stretch& lines, const Padded& head,
                         std::string_view name, std::string_view args) {
  static const char kWord[] = ", argument word \"";
  static const char kNoWord[] = ", argument word \"\"\n";
  std::size_t n = head.size() + name.size() + (sizeof kNoWord - 1) + args.size();
  if (n + Padded::kSlack > Document::kReserveMost) {
    Document& out = lines.end();
    out.put(head.view());
    out.put(name);
    out.put(kWord);
    out.put(args);
    out.put("\"\n");
    return;
  }
  char* at = head.put_at(lines.room(n + Padded::kSlack));
  at = copy_piece(at, name);
  if (args.empty()) {
    at = put_fixed(at, kNoWord);
  } else {
    at = put_fixed(at, kWord);
    at = copy_piece(at, args);
    at = put_fixed(at, "\"\n");
  }
  lines.wrote(at);
}

// A use's "#: FILE:LINE" line, kept whole and padded for the next use in the
// same facility: its line is most often a few past, and the last digit is
// counted up in place, a carry taken on where it passes 9.
class PlaceLine {
 public:
  // The facility's head, and the line of its first use here.
  // Texts met in order of their first uses follow each other in a
  // facility: the line of the head it holds already is counted on.
  void start(const std::string& head, LineNo line) {
    if (&head == head_) return to(line);
    head_ = &head;
    std::size_t need = head.size() + kDigitsMost + 1 + Padded::kSlack;
    if (bytes_.size() < need) bytes_.resize(need);
    std::memcpy(&bytes_[0], head.data(), head.size());
    digits_ = head.size();
    set(line);
  }
  void to(LineNo line) {
    if (line > line_ && line - line_ < 10) {
      auto carry = static_cast<unsigned>(line - line_);
      for (std::size_t pos = size_ - 1; pos-- > digits_;) {
        unsigned d = static_cast<unsigned>(bytes_[pos] - '0') + carry;
        if (d < 10) {
          bytes_[pos] = static_cast<char>('0' + d);
          line_ = line;
          return;
        }
        bytes_[pos] = static_cast<char>('0' + d - 10);
        carry = 1;
      }
      // One digit more.
    }
    if (line != line_) set(line);
  }
  // The line of code line i of `fac` where a text's uses in it start:
  // counted on from where the uses before started, where that is a little
  // before it in the same facility, as for the texts met in the order of
  // their first uses it most often is.
  LineNo line_at(const CatalogFacility& fac, std::size_t i) {
    LineNo line = &fac == from_fac_ && i > from_i_
                      ? fac.line_after(from_i_, from_line_, i)
                      : fac.line(i);
    from_fac_ = &fac;
    from_i_ = i;
    from_line_ = line;
    return line;
  }
  void put(Stretch& lines) const {
    if (size_ + Padded::kSlack > Document::kReserveMost)
      return lines.end().put(std::string_view(bytes_.data(), size_));
    lines.wrote(Padded::copy_blocks(lines.room(size_ + Padded::kSlack),
                                    bytes_.data(), size_));
  }

 private:
  // More than any LineNo's digits.
  static constexpr std::size_t kDigitsMost = 24;
  void set(LineNo line) {
    char* at = bytes_.data() + digits_;
    char* end = std::to_chars(at, at + kDigitsMost, line).ptr;
    *end = '\n';
    size_ = static_cast<std::size_t>(end + 1 - bytes_.data());
    line_ = line;
  }
  // The line, then room for the longest number and bytes to spare.
  std::string bytes_;
  const std::string* head_ = nullptr;
  const CatalogFacility* from_fac_ = nullptr;
  std::size_t from_i_ = 0;
  LineNo from_line_ = 0;
  std::size_t digits_ = 0;  // where the line's number starts
  std::size_t size_ = 0;    // to its '\n'
  LineNo line_ = 0;
};

void put_po_string(Document& out, std::string_view s) {
  out.put('"');
  for (std::size_t i = 0; i < s.size();) {
    std::size_t run = i;
    while (run < s.size() && po_plain(s[run])) ++run;
    out.put(s.substr(i, run - i));
    if (run == s.size()) break;
    i = run + 1;
    char c = s[run];
    auto byte = static_cast<unsigned char>(c);
    if (char letter = c_escape_letter(c)) {
      out.put('\\');
      out.put(letter);
    } else if (byte < 0x20 || byte == 0x7F) {
      char octal[8];
      (void)std::snprintf(octal, sizeof octal, "\\%03o", byte);
      out.put(octal);
    } else {
      out.put(c);
    }
  }
  out.put('"');
}

// A text that the formatter formats for some code line is a C format, and
// msgfmt -c then checks a translation's conversions against it; one that it
// writes as it stands is not, whatever its '%' look like.
template <class Uses, class Index>
const char* format_flag(std::string_view text, const Uses& uses,
                        const UseNumbers& numbers, std::size_t k, Index first,
                        std::string& format, std::string& args) {
  if (std::memchr(text.data(), '%', text.size()) == nullptr) return nullptr;
  format.assign(text);
  for (Index use = first; use != Uses::kNone; use = uses.next(use)) {
    k = numbers.facility_from(use, k);
    args.assign(numbers.facility(k).args(use - numbers.start(k)));
    if (errfac_fits(format.c_str(), args.c_str()) != 0) return "c-format";
  }
  return "no-c-format";
}

// The "#." lines of a text's uses. They rise along the chain, and none is
// past the last: each facility's are taken in a loop of their own.
template <class Uses, class Index>
void put_use_lines(Document& out, const Uses& uses, const UseNumbers& numbers,
                   const std::vector<CommentHeads>& heads, std::size_t k,
                   Index first) {
  Stretch lines(out);
  for (Index use = first; use != Uses::kNone;) {
    k = numbers.facility_from(use, k);
    const CatalogFacility& fac = numbers.facility(k);
    const Padded& head = heads[k].use;
    std::size_t start = numbers.start(k);
    std::size_t end = start + fac.size();
    do {
      std::size_t i = use - start;
      put_use_line(lines, head, fac.line_name(i), fac.args(i));
      use = uses.next(use);
    } while (use < end);
  }
}

// The "#:" lines of the same uses, each line followed from the one before
// in the same facility.
template <class Uses, class Index>
void put_place_lines(Document& out, const Uses& uses, const UseNumbers& numbers,
                     const std::vector<CommentHeads>& heads, PlaceLine& place,
                     Index first) {
  Stretch lines(out);
  std::size_t k = numbers.facility_of(first);
  for (Index use = first; use != Uses::kNone;) {
    k = numbers.facility_from(use, k);
    const CatalogFacility& fac = numbers.facility(k);
    std::size_t start = numbers.start(k);
    std::size_t end = start + fac.size();
    std::size_t i = use - start;
    LineNo line = place.line_at(fac, i);
    place.start(heads[k].place, line);
    place.put(lines);
    for (use = uses.next(use); use < end; use = uses.next(use)) {
      std::size_t j = use - start;
      line = fac.line_after(i, line, j);
      i = j;
      place.to(line);
      place.put(lines);
    }
  }
}

// The msgid line and the empty msgstr after it, as one piece where the
// text is put as it stands.
void put_msgid(Document& out, std::string_view text, bool plain) {
  static const char kHead[] = "msgid \"";
  static const char kTail[] = "\"\nmsgstr \"\"\n";
  std::size_t n = (sizeof kHead - 1) + text.size() + (sizeof kTail - 1);
  if (n <= Document::kReserveMost && (plain || po_plain_all(text))) {
    char* at = put_fixed(out.reserve(n), kHead);
    at = copy_piece(at, text);
    out.commit(put_fixed(at, kTail));
    return;
  }
  out.put("msgid ");
  put_po_string(out, text);
  out.put("\nmsgstr \"\"\n");
}

// The text is decoded once, into `scratch` where it must be, and viewed
// from there by every part of its entry; the facility of its first use is
// found once for most of them. The strings are kept from entry to entry.
struct EntryScratch {
  std::string text;
  std::string format;
  std::string args;
};

template <class Uses, class Index>
void put_entry(Document& out, const Uses& uses,
                                  const UseNumbers& numbers,
               const std::vector<CommentHeads>& heads, PlaceLine& place,
               EntryScratch& scratch, Index first) {
  std::size_t k = numbers.facility_of(first);
  const CatalogFacility& fac = numbers.facility(k);
  std::optional<std::string_view> plain =
      plain_literal(fac.as_written(first - numbers.start(k)));
  std::string_view text =
      plain ? *plain : *fac.text(first - numbers.start(k), scratch.text);
  out.put("\n");
  put_use_lines(out, uses, numbers, heads, k, first);
  put_place_lines(out, uses, numbers, heads, place, first);
  if (const char* flag = format_flag(text, uses, numbers, k, first,
                                     scratch.format, scratch.args)) {
    out.put("#, ");
    out.put(flag);
    out.put('\n');
  }
  put_msgid(out, text, plain.has_value());
}

// Texts in the order they first stand in the catalogue.
template <class Index>
void put_entries(Document& out, const Catalog& catalog,
                 const UseNumbers& numbers) {
  TextUses<Index> uses(catalog, numbers);
  std::vector<CommentHeads> heads = comment_heads(catalog);
  PlaceLine place;
  EntryScratch scratch;
  const std::vector<std::uint64_t>& firsts = uses.firsts();
  for (std::size_t w = 0; w < firsts.size(); ++w) {
    std::size_t use = w * 64;
    for (std::uint64_t bits = firsts[w]; bits != 0; bits >>= 1, ++use)
      if ((bits & 1) != 0)
        put_entry(out, uses, numbers, heads, place, scratch,
                  static_cast<Index>(use));
  }
}

}  // namespace

void write_pot(Document& out, const Catalog& catalog) {
  out.put(kHeader);
  UseNumbers numbers(catalog);
  if (numbers.total() < 0xFFFFFFFF)
    put_entries<std::uint32_t>(out, catalog, numbers);
  else
    put_entries<std::size_t>(out, catalog, numbers);
}
