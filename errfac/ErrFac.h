// The in-memory model of one facility and the writers of its header and
// table source.
#ifndef TARVEX_ERRFAC_H
#define TARVEX_ERRFAC_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An error code is the facility code shifted by FAC_SHIFT plus the number of
// the error within its facility, which must fit in OFFSET_MASK. The run-time
// header errors.h defines both as macros: where it came first, its macros
// stand for the constants, which must then have the same values.
#ifdef FAC_SHIFT
static_assert(FAC_SHIFT == 12, "errors.h and ErrFac.h disagree on FAC_SHIFT");
#else
constexpr int FAC_SHIFT = 12;
#endif
#ifdef OFFSET_MASK
static_assert(OFFSET_MASK == 0x00000FFF,
              "errors.h and ErrFac.h disagree on OFFSET_MASK");
#else
constexpr std::int32_t OFFSET_MASK = 0x00000FFF;
#endif

extern const char* const left_cmt;
extern const char* const rght_cmt;

// Whether the start of a file is what h_init or printOn writes first, up to
// the banner that says tarvex generated it. `head` may be cut anywhere after
// banner_reach(size of the base name) bytes; a header or source written for
// another base name, up to a thousand bytes longer, is still known.
bool is_generated_header(std::string_view head);
bool is_generated_source(std::string_view head);
std::size_t banner_reach(std::size_t base_size);

// The severity of a name in a ".severity" directive: FATAL -4, ERROR -3,
// WARNING -2, INFO and INFORMATION -1; SUCCESS and every other word 0.
int severity_code(const std::string& codename);
// Whether severity_code knows the name, so that its 0 is not a default.
bool is_severity_name(const std::string& codename);

// The buffer the emitters write into: each piece is copied once, straight
// into it, and what fills it goes to drain(), which a file or a stream
// provides. It is no std::streambuf: the first stream buffer a program makes
// builds the classic locale with all its facets, which costs more than all
// the rest of writing a small facility.
class OutBuf {
 public:
  OutBuf(const OutBuf&) = delete;
  OutBuf& operator=(const OutBuf&) = delete;

  void put(std::string_view piece) {
    if (piece.size() > static_cast<std::size_t>(end_ - next_)) {
      put_long(piece);
      return;
    }
    next_ += piece.copy(next_, piece.size());
  }
  template <typename... Pieces>
  void put(std::string_view first, std::string_view second,
           const Pieces&... rest) {
    put(first);
    put(second);
    (put(std::string_view(rest)), ...);
  }
  // In decimal, with a "-" when negative.
  void put_number(long val);
  // Hands what is buffered to drain().
  void flush();

 protected:
  explicit OutBuf(std::size_t size);
  ~OutBuf() = default;
  virtual void drain(const char* p, std::size_t n) = 0;

 private:
  static constexpr std::ptrdiff_t LONGEST_NUMBER = 20;  // of a long, "-" too
  void put_long(std::string_view piece);

  // Left unset: only what was put into it is ever drained.
  std::unique_ptr<char[]> buf_;
  char* next_;
  char* end_;
};

// One error record: a line of the generated table. Its texts are views into
// the definition file's text, which the reader keeps as long as the facility,
// so that a record costs no allocation of its own.
struct ErrorSpecs {
  void printOn(OutBuf& out) const;
  void printOn(std::ostream& strm) const;

  int severity;
  std::string_view args;
  std::string_view text;
};

class ErrorFacility {
 public:
  ErrorFacility(std::string long_name, std::string short_name, long fac_code,
                std::string base_name);

  // The record list grows by half its capacity when full: 16, 24, 36, ...
  void resize(std::size_t newcapacity);
  void add(const ErrorSpecs& record) {
    if (errlist.size() == errlist.capacity())
      resize(errlist.capacity() + errlist.capacity() / 2);
    errlist.push_back(record);
  }
  std::size_t size() const { return errlist.size(); }
  std::size_t capacity() const { return errlist.capacity(); }
  long code() const { return Code; }

  // Each writer takes the output's buffer, or a stream, into which it goes
  // as a whole; a stream in its error state takes nothing more, and a write
  // it does not take in full puts it into that state.
  void h_init(OutBuf& out) const;
  void h_define(OutBuf& out, std::string_view name, long val) const;
  void h_finish(OutBuf& out) const;
  void printOn(OutBuf& out) const;
  void h_init(std::ostream& strm) const;
  void h_define(std::ostream& strm, std::string_view name, long val) const;
  void h_finish(std::ostream& strm) const;
  void printOn(std::ostream& strm) const;

  long Code;
  std::string shortname;
  std::string basename;
  std::string longname;
  std::vector<ErrorSpecs> errlist;
  // The macro names of the codes, prefix included, in the order of errlist:
  // held only for a source that is to name its codes (tarvex -n), which then
  // holds them after the table and enters them in its init routine.
  std::optional<std::vector<std::string>> errnames;
  // tarvex -p: the init routine is declared and defined with a prototype,
  // and the header declares it with C linkage for C++, so that the outputs
  // pass -Wstrict-prototypes and link from C++ as they are.
  bool prototypes = false;
};

#endif  // TARVEX_ERRFAC_H
