// errors.hpp: tarvex error codes as std::error_code, over errors.h. C++11,
// header only; tarvex-catalog --format=cxx writes the enums that convert to
// it. See tarvex-errors(3).
#ifndef TARVEX_ERRORS_HPP
#define TARVEX_ERRORS_HPP

#include <string>
#include <system_error>

#include "errors.h"

namespace tarvex {

namespace detail {

// Codes are unique across facilities, so one category holds them all.
class ErrorCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "tarvex"; }
  // The text as formatting takes it, with its conversions as written, as an
  // error code carries no arguments; the library's text for an unknown
  // code, which takes none.
  std::string message(int code) const override {
    if (const char* text = errfac_text(code)) return text;
    int size = errfac_format(nullptr, 0, code);
    if (size <= 0) return std::string();
    std::string unknown(static_cast<std::size_t>(size) + 1, '\0');
    errfac_format(&unknown[0], unknown.size(), code);
    unknown.resize(static_cast<std::size_t>(size));
    return unknown;
  }
};

}  // namespace detail

inline const std::error_category& error_category() noexcept {
  static const detail::ErrorCategory category;
  return category;
}

inline std::error_code make_error_code(long code) noexcept {
  return std::error_code(static_cast<int>(code), error_category());
}

}  // namespace tarvex

#endif
