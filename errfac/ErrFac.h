// The in-memory model of one facility and the writers of its header and
// table source.
#ifndef TARVEX_ERRFAC_H
#define TARVEX_ERRFAC_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// An error code is the facility code shifted by FAC_SHIFT plus the number of
// the error within its facility, which must fit in OFFSET_MASK.
constexpr int FAC_SHIFT = 12;
constexpr std::int32_t OFFSET_MASK = 0x00000FFF;

extern const char* const left_cmt;
extern const char* const rght_cmt;

// The severity of a name in a ".severity" directive: FATAL -4, ERROR -3,
// WARNING -2, INFO and INFORMATION -1; SUCCESS and every other word 0.
int severity_code(const std::string& codename);
// Whether severity_code knows the name, so that its 0 is not a default.
bool is_severity_name(const std::string& codename);

// One error record: a line of the generated table. Its texts belong to
// whoever made it: a record in a facility refers to the facility's copies.
class ErrorSpecs {
 public:
  ErrorSpecs(int err_sev, std::string_view err_args, std::string_view err_text)
      : severity(err_sev), args(err_args), text(err_text) {}

  void printOn(std::ostream& strm) const;

  int severity;
  std::string_view args;
  std::string_view text;
};

// Copies of texts, kept as long as the store lives. They are packed into
// blocks of 64 KiB (a longer text gets a block of its own), so that a copy
// costs no allocation of its own and one block is released for many.
class TextStore {
 public:
  std::string_view keep(std::string_view text);

 private:
  char* new_block(std::size_t size);

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  std::size_t left_ = 0;
};

class ErrorFacility {
 public:
  ErrorFacility(std::string long_name, std::string short_name, long fac_code,
                std::string base_name);

  // The record list grows by half its capacity when full: 16, 24, 36, ...
  void resize(std::size_t newcapacity);
  // Appends the record, with copies of its texts that the facility keeps.
  void add(const ErrorSpecs& sp);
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
  std::vector<ErrorSpecs> errlist;

 private:
  TextStore texts_;
};

#endif  // TARVEX_ERRFAC_H
