// What the parts of tarvex-catalog share: the model of the definitions read,
// the reader that builds it through tarvex-lint's checks, and one writer per
// output format.
#ifndef TARVEX_CATALOG_CATALOG_H
#define TARVEX_CATALOG_CATALOG_H

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lint.h"

// One code line, as the generated header and table hold it: made for a
// writer from the facility's record of it, a line at a time, of views into
// the text of the definition file, which the reader keeps, and into the
// facility; valid while the scratch string it was made with is unchanged.
struct CatalogError {
  std::string_view prefix;  // the facility's short name
  std::string_view name;    // the line's; the macro name is prefix + name
  long code;
  int severity;
  std::string_view severity_word;  // as the directive spells it
  bool severity_named;             // the word is a severity name
  std::string_view args;
  std::string_view written;  // the message text as written in the file
  // What the string literals of the text denote, escapes decoded, up to a
  // NUL; none when the text is a macro, whose value the catalogue cannot
  // know.
  std::optional<std::string_view> text;
  LineNo line;
};

// What one or more C string literals with blanks between them denote, as C
// joins and decodes them; nothing when `written` is anything else.
std::optional<std::string> literal_text(std::string_view written);
// The same, viewing `written` where nothing in it needs decoding, and
// otherwise decoded into `scratch`, which it then views.
std::optional<std::string_view> literal_text(std::string_view written,
                                             std::string& scratch);

// A facility and its code lines, which the reader adds as it reads them.
class CatalogFacility : public CodeLines {
 public:
  std::string name;  // the long name
  std::string prefix;
  long code = 0;
  std::string registry_file;
  LineNo registry_line = 0;
  std::string file;  // the definition file, as read

  CatalogFacility(const FacilityRecord& f, const Registry& reg);
  // size(): the facility's code lines, in code order.
  // The code line of index i; a text that must be decoded is decoded into
  // `scratch`, which the error then views.
  CatalogError error(std::size_t i, std::string& scratch) const {
    return make(i, line(i), scratch);
  }
  // Each code line in order, as error() makes it, to visit(const
  // CatalogError&), which leaves `scratch` alone; the line of each is found
  // from the one before, and so is a text written as the one before. The
  // error is one, changed from line to line where its lines differ.
  template <class Visit>
  void each(std::string& scratch, Visit visit) const {
    CatalogError e{};
    e.prefix = prefix;
    const char* end = size() > 0 ? text_->at(text_->size()) : nullptr;
    LineNo at = first_line_;
    std::size_t run = 0;       // the severity run that starts next
    std::size_t run_from = 0;  // and the code line it starts at
    std::uint64_t last_key = 0;
    for (std::size_t i = 0; i < size(); ++i) {
      if (i > 0)
        at = steps_[i].line == kFarStep ? line(i) : at + steps_[i].line;
      if (i == run_from) {
        const SeverityRun& s = severities_[run];
        e.severity = s.code;
        e.severity_word = s.word;
        e.severity_named = s.named;
        run_from =
            ++run < severities_.size() ? severities_[run].from : SIZE_MAX;
      }
      Pieces p = pieces(i);
      e.name = name_of(p);
      e.code = code * (1L << FAC_SHIFT) + static_cast<long>(i);
      e.args = args_of(p);
      std::uint64_t key = 0;
      std::string_view written(p.written, text_size(p.written, end, key));
      if (i == 0 || (key != kLongText ? key != last_key
                                      : !same_bytes(e.written, written, end)))
        e.text = literal_text(written, scratch);
      e.written = written;
      last_key = key;
      e.line = at;
      visit(static_cast<const CatalogError&>(e));
    }
  }
  // Parts of the code line of index i, for whoever needs no more of it.
  LineNo line(std::size_t i) const;
  // The line of code line j, given that code line i < j is on line `at`:
  // from the steps between them where they are few, as they are for the
  // uses of a text walked in order.
  LineNo line_after(std::size_t i, LineNo at, std::size_t j) const {
    if (j == i + 1 && steps_[j].line != kFarStep) return at + steps_[j].line;
    return line_walked(i, at, j);
  }
  // The text as the file writes it, which gives the same decoded text as
  // any other line that writes it the same.
  std::string_view as_written(std::size_t i) const {
    const char* written = pieces(i).written;
    return {written, piece_size(written, text_->at(text_->size()))};
  }
  std::string_view line_name(std::size_t i) const { return name_of(pieces(i)); }
  std::string_view args(std::size_t i) const { return args_of(pieces(i)); }
  std::optional<std::string_view> text(std::size_t i,
                                       std::string& scratch) const;

 private:
  FarRecord offsets(std::size_t i) const;
  LineNo line_walked(std::size_t i, LineNo at, std::size_t j) const;
  CatalogError make(std::size_t i, LineNo line, std::string& scratch) const;
  const SeverityRun& severity_of(std::size_t i) const;

  // Where a code line's pieces start in the kept text; no argument word is
  // null.
  struct Pieces {
    const char* name;
    const char* args;
    const char* written;
  };
  Pieces pieces(std::size_t i) const {
    std::uint32_t at = names_[i];
    if (at == kFar) return far_pieces(i);
    const Steps& s = steps_[i];
    const char* start = text_->at(at);
    return {start, s.args == kNoArgs ? nullptr : start + s.args,
            start + s.written};
  }
  Pieces far_pieces(std::size_t i) const;
  static std::string_view name_of(const Pieces& p) {
    return between(p.name, piece_end(p.name, p.args ? p.args : p.written));
  }
  static std::string_view args_of(const Pieces& p) {
    return p.args ? between(p.args, piece_end(p.args, p.written))
                  : std::string_view();
  }
  static std::string_view between(const char* from, const char* to) {
    return {from, static_cast<std::size_t>(to - from)};
  }
  // Where the piece of a code line at `p` ends, given where the piece after
  // it starts: the cut ended the piece with a NUL and left the blanks after
  // that, and a piece that ran to the line's end ends where the next, empty
  // one starts. No piece holds a blank or a NUL.
  static const char* piece_end(const char* p, const char* next) {
    // Most often one blank was between them, which the NUL took.
    if (next > p && next[-1] == '\0') return next - 1;
    const char* q = next;
    while (q > p && (q[-1] == ' ' || q[-1] == '\t' || q[-1] == '\n')) --q;
    return q > p && q[-1] == '\0' ? q - 1 : next;
  }
  // The length of the NUL-terminated piece at `p`, in a text whose bytes
  // may be read up to its own NUL at `end`: eight bytes at a time, the first
  // NUL marked exactly, as no borrow reaches it from below.
  static std::size_t piece_size(const char* p, const char* end) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const char* at = p;
    for (; end - at >= 7; at += 8) {
      std::uint64_t x = load_eight(at);
      if (std::uint64_t nul = (x - kOnes) & ~x & kHighs)
        return static_cast<std::size_t>(at - p) + first_marked(nul);
    }
    return static_cast<std::size_t>(at - p) + std::strlen(at);
  }
  // The size of the text as written at `p`, as piece_size() finds it, and
  // its `key`: where it is shorter than eight bytes, those bytes, and then
  // zeros, as one number, which is the same for two texts just when they
  // are; else kLongText, which no short text's is, as its last byte is 0.
  static constexpr std::uint64_t kLongText = ~std::uint64_t{0};
  static std::size_t text_size(const char* p, const char* end,
                               std::uint64_t& key) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    if (end - p >= 7) {
      std::uint64_t x = load_eight(p);
      if (std::uint64_t nul = (x - kOnes) & ~x & kHighs) {
        // The lowest bit of the first NUL's byte.
        std::uint64_t lowest = (nul & (~nul + 1)) >> 7;
        key = x & (lowest - 1);
        return first_marked(nul);
      }
    }
    key = kLongText;
    return piece_size(p, end);
  }
  // Whether two pieces of the text, which is readable up to `end`, hold the
  // same bytes: a short one in one load of each.
  static bool same_bytes(std::string_view a, std::string_view b,
                         const char* end) {
    if (a.size() != b.size()) return false;
    if (a.size() < 8 && end - a.data() >= 7 && end - b.data() >= 7) {
      std::uint64_t keep = (std::uint64_t{1} << (8 * a.size())) - 1;
      return ((load_eight(a.data()) ^ load_eight(b.data())) & keep) == 0;
    }
    return a == b;
  }
};

// Facilities in the order of the files, and in each file in the order of
// their directives.
struct Catalog {
  std::vector<CatalogFacility> facilities;
  // What the facilities view: the registry and the run that keeps the texts
  // of the files read.
  std::unique_ptr<Registry> registry;
  std::unique_ptr<DefinitionRun> run;
};

// The letter of the C escape that stands for `c` (n for a newline, \\ for a
// backslash), or NUL where it has none.
char c_escape_letter(char c);

// Reads the registry and the files with tarvex-lint's checks, reporting to
// `report`; the catalogue is to be written only when it counts no error.
Catalog read_catalog(const LintSettings& settings,
                     const std::vector<std::string>& files);

// Bytes kept with Block bytes to spare past their end, so that they are
// copied in whole blocks of that size, which need no call.
template <std::size_t Block>
class PaddedBytes {
 public:
  static constexpr std::size_t kSlack = Block;
  void assign(const std::string& s) {
    size_ = s.size();
    bytes_.assign(s.begin(), s.end());
    bytes_.resize(size_ + kSlack, '\0');
  }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {bytes_.data(), size_}; }
  // The bytes at p, which has room for size() + kSlack.
  char* put_at(char* p) const { return copy_blocks(p, bytes_.data(), size_); }
  // The same for n bytes at `from` with kSlack to spare after them.
  static char* copy_blocks(char* p, const char* from, std::size_t n) {
    std::memcpy(p, from, kSlack);
    for (std::size_t i = kSlack; i < n; i += kSlack)
      std::memcpy(p + i, from + i, kSlack);
    return p + n;
  }

 private:
  std::vector<char> bytes_;
  std::size_t size_ = 0;
};

// The document as the writers make it: its bytes go into a buffer of its
// own, which goes to a file descriptor in large pieces, so that a catalogue
// of millions of codes, several times the size of its definitions, is never
// held whole, and a piece costs no stream's call.
class Document {
 public:
  // The most that reserve() may be asked for.
  static constexpr std::size_t kReserveMost = 65536;
  explicit Document(int fd) : fd_(fd), buf_(kSize) {}
  void put(std::string_view s) {
    if (s.size() > room()) return put_long(s);
    // An empty view may hold no pointer, which memcpy must not be given.
    used_ += s.copy(buf_.data() + used_, s.size());
  }
  void put(char c) {
    if (used_ == buf_.size()) flush();
    buf_[used_++] = c;
  }
  template <class Number>
  void put_number(Number n) {
    char* at = reserve(kNumberSize);
    commit(std::to_chars(at, at + kNumberSize, n).ptr);
  }
  // Where at least n bytes are free, n up to kReserveMost; commit() says
  // where what was written there ends.
  char* reserve(std::size_t n) {
    if (room() < n) flush();
    return buf_.data() + used_;
  }
  void commit(const char* end) {
    used_ = static_cast<std::size_t>(end - buf_.data());
  }
  // After the last piece.
  void finish() { flush(); }

  // Copies s to p, which has room for it, eight bytes at a time, as long as
  // plain(word) says that no byte of the 64-bit word needs more than a copy:
  // the end of the copy, or nullptr at the first word that does, what was
  // written at p then meaning nothing. A piece shorter than a word is tested
  // as a word of its own bytes, some of them twice.
  template <class Plain>
  static char* copy_plain(char* p, std::string_view s, Plain plain) {
    const char* from = s.data();
    std::size_t n = s.size();
    std::uint64_t word = 0;
    if (n >= 8) {
      for (std::size_t i = 0; i + 8 < n; i += 8) {
        std::memcpy(&word, from + i, 8);
        if (!plain(word)) return nullptr;
        std::memcpy(p + i, &word, 8);
      }
      std::memcpy(&word, from + n - 8, 8);
      if (!plain(word)) return nullptr;
      std::memcpy(p + n - 8, &word, 8);
      return p + n;
    }
    if (n >= 4) {
      std::uint32_t low = 0;
      std::uint32_t high = 0;
      std::memcpy(&low, from, 4);
      std::memcpy(&high, from + n - 4, 4);
      if (!plain(low | std::uint64_t{high} << 32)) return nullptr;
      std::memcpy(p, &low, 4);
      std::memcpy(p + n - 4, &high, 4);
      return p + n;
    }
    if (n == 0) return p;
    // One to three bytes: the first, the middle and the last cover them.
    auto first = static_cast<unsigned char>(from[0]);
    auto middle = static_cast<unsigned char>(from[n / 2]);
    auto last = static_cast<unsigned char>(from[n - 1]);
    word = (std::uint64_t{first} * 0x0101010101010101 &
            ~std::uint64_t{0xFFFF00}) |
           std::uint64_t{middle} << 8 | std::uint64_t{last} << 16;
    if (!plain(word)) return nullptr;
    p[0] = static_cast<char>(first);
    p[n / 2] = static_cast<char>(middle);
    p[n - 1] = static_cast<char>(last);
    return p + n;
  }

  // Bytes that go into the document often as they are.
  using Piece = PaddedBytes<16>;

 private:
  static constexpr std::size_t kSize = 1 << 20;
  static constexpr std::size_t kNumberSize = 24;
  std::size_t room() const { return buf_.size() - used_; }
  void put_long(std::string_view s) {
    while (!s.empty()) {
      if (room() == 0) flush();
      std::size_t n = std::min(room(), s.size());
      std::memcpy(buf_.data() + used_, s.data(), n);
      used_ += n;
      s.remove_prefix(n);
    }
  }
  void flush() {
    for (std::size_t done = 0; done < used_;) {
      ssize_t n = ::write(fd_, buf_.data() + done, used_ - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) fatal("tarvex-catalog: cannot write standard output\n");
      done += static_cast<std::size_t>(n);
    }
    used_ = 0;
  }
  int fd_;
  std::vector<char> buf_;
  std::size_t used_ = 0;
};

// The fixed text s at p, which has room for it.
template <std::size_t N>
char* put_fixed(char* p, const char (&s)[N]) {
  std::memcpy(p, s, N - 1);
  return p + N - 1;
}

// What a writer made of a line's text, kept for the lines after it that have
// the same text: tells, line by line, whether that is still the one to use.
// A text that views the line's own writing is taken as another; one that is
// the very view of the line before's, in what that line wrote, is the same,
// as the file does not change; any other, or a macro, is known by how it is
// written.
class TextRun {
 public:
  enum Use {
    kKept,    // what was made for the lines before stands for this one
    kRemake,  // the text is the line before's: make it once, to be kept
    kOther,   // another text: make it for this line alone
  };
  Use next(const CatalogError& e) {
    bool same = seen_ && !(e.text && inside(e.text->data(), e.written)) &&
                ((e.text && said_ && e.text->data() == said_->data() &&
                  e.text->size() == said_->size() &&
                  inside(said_->data(), written_)) ||
                 e.written == written_);
    said_ = e.text;
    if (same && kept_) return kKept;
    if (!same) {
      seen_ = true;
      kept_ = false;
      written_ = e.written;
      return kOther;
    }
    kept_ = true;
    return kRemake;
  }

 private:
  // Whether p points into s, or just past it.
  static bool inside(const char* p, std::string_view s) {
    std::less_equal<const char*> at_most;
    return at_most(s.data(), p) && at_most(p, s.data() + s.size());
  }
  bool seen_ = false;  // a line before, with said_ and written_
  bool kept_ = false;  // the writer holds what it made of said_
  std::optional<std::string_view> said_;
  std::string_view written_;
};

// The decimal digits of a number that is most often a little more than the
// one before, as the codes and lines of a facility's code lines are: carried
// on from the digits before rather than made again.
class RisingNumber {
 public:
  template <class Number>
  std::string_view digits(Number n) {
    auto v = static_cast<long long>(n);
    // Past a number not negative, by a step of at most kStepMost.
    if ((last_ | v) >= 0 && static_cast<unsigned long long>(v - last_) <=
                                 static_cast<unsigned long long>(kStepMost)) {
      add(static_cast<unsigned>(v - last_));
    } else {
      char made[kWidth];
      std::size_t len = static_cast<std::size_t>(
          std::to_chars(made, made + kWidth, v).ptr - made);
      std::memcpy(digits_ + kWidth - len, made, len);
      count_ = len;
    }
    last_ = v;
    return {digits_ + kWidth - count_, count_};
  }
  // The digits of n at p, which has room for kRoom bytes.
  static constexpr std::size_t kRoom = 24;
  template <class Number>
  char* put_at(char* p, Number n) {
    std::size_t len = digits(n).size();
    std::memcpy(p, digits_ + kWidth - len, kRoom);
    return p + len;
  }

 private:
  static constexpr long long kStepMost = 1000;
  // More than the digits and sign of any long long.
  static constexpr std::size_t kWidth = 24;
  // The number is not negative, and stays below 10^19 with the step.
  void add(unsigned step) {
    char& units = digits_[kWidth - 1];
    unsigned sum = static_cast<unsigned>(units - '0') + step;
    if (sum < 10) {
      units = static_cast<char>('0' + sum);
      return;
    }
    carry(step);
  }
  void carry(unsigned step) {
    unsigned sum = static_cast<unsigned>(digits_[kWidth - 1] - '0') + step;
    if (sum < 20) {
      // The units wrap: one more in the digits before, past their nines.
      digits_[kWidth - 1] = static_cast<char>('0' + sum - 10);
      std::size_t pos = kWidth - 1;
      while (pos > kWidth - count_ && digits_[pos - 1] == '9')
        digits_[--pos] = '0';
      --pos;
      if (pos < kWidth - count_) {
        digits_[pos] = '1';
        count_ = kWidth - pos;
      } else {
        ++digits_[pos];
      }
      return;
    }
    for (std::size_t pos = kWidth; step > 0;) {
      --pos;
      if (pos < kWidth - count_) {
        digits_[pos] = '0';
        count_ = kWidth - pos;
      }
      unsigned d = static_cast<unsigned>(digits_[pos] - '0') + step;
      digits_[pos] = static_cast<char>('0' + d % 10);
      step = d / 10;
    }
  }
  // The digits end at kWidth; kRoom bytes past their start can be copied.
  char digits_[kWidth + kRoom] = {};
  std::size_t count_ = 0;  // the digits are the last count_ of digits_
  long long last_ = -1;  // none yet
};

void write_pot(Document& out, const Catalog& catalog);
void write_json(Document& out, const Catalog& catalog);
void write_markdown(Document& out, const Catalog& catalog);

#endif  // TARVEX_CATALOG_CATALOG_H
