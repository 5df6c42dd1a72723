// The in-memory model of one facility and the writers of its header and
// table source.
#ifndef TARVEX_ERRFAC_H
#define TARVEX_ERRFAC_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// An error code is the facility code shifted by FAC_SHIFT plus the number of
// the error within its facility, which must fit in OFFSET_MASK.
constexpr int FAC_SHIFT = 12;
constexpr std::int32_t OFFSET_MASK = 0x00000FFF;

extern const char* const left_cmt;
extern const char* const rght_cmt;
// The lines that mark a file as generated, by which tarvex-lint knows one:
// the header's fifth line, and the end of the source's second line after
// its "--".
extern const char* const header_banner;
extern const char* const source_banner;

// The severity of a name in a ".severity" directive: FATAL -4, ERROR -3,
// WARNING -2, INFO and INFORMATION -1; SUCCESS and every other word 0.
int severity_code(const std::string& codename);
// Whether severity_code knows the name, so that its 0 is not a default.
bool is_severity_name(const std::string& codename);

// One error record: a line of the generated table.
class ErrorSpecs {
 public:
  ErrorSpecs(int err_sev, std::string err_args, std::string err_text);

  void printOn(std::ostream& strm) const;

  int severity;
  std::string args;
  std::string text;
};

class ErrorFacility {
 public:
  ErrorFacility(std::string long_name, std::string short_name, long fac_code,
                std::string base_name);

  // The record list grows by half its capacity when full: 16, 24, 36, ...
  void resize(std::size_t newcapacity);
  void add(std::unique_ptr<ErrorSpecs> sp);
  std::size_t size() const { return errlist.size(); }
  std::size_t capacity() const { return errlist.capacity(); }
  long code() const { return Code; }

  void h_init(std::ostream& strm) const;
  void h_define(std::ostream& strm, const char* name, long val) const;
  void h_finish(std::ostream& strm) const;
  void printOn(std::ostream& strm) const;

  long Code;
  std::string shortname;
  std::string basename;
  std::string longname;
  std::vector<std::unique_ptr<ErrorSpecs>> errlist;
};

#endif  // TARVEX_ERRFAC_H
