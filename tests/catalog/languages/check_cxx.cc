// The error code enums as a C++ program uses them, linked with the table
// that tarvex writes and the run-time library, both compiled as C.
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "languages.hpp"
extern "C" {
#include "fileio.h"
#include "stdname.h"
#include "texts.h"
#include "words.h"
}

namespace {

// Failed checks add up here instead of stopping the program, so one run reports them all.
int failures = 0;

void check(bool ok, const char* what) {
  if (!ok) {
    std::printf("FAIL: %s\n", what);
    ++failures;
  }
}

// Taking std::error_code by value lets callers pass a bare enumerator, which converts implicitly
// on the way in.
void check_message(std::error_code ec, const char* want) {
  if (ec.message() != want) {
    std::printf("FAIL: message of %d: '%s', not '%s'\n", ec.value(),
                ec.message().c_str(), want);
    ++failures;
  }
}

// A function that reports as the standard library's do.
std::error_code open_mode(bool good) {
  // A default-constructed code has value 0 and tests false, which main relies on in
  // !open_mode(true).
  if (good) return std::error_code();
  return FileIO::BADMODE;
}

}  // namespace

int main() {
  // These fill the errfac entries that message() looks texts up in, so they must run before the
  // message checks.
  FIO_errinit();
  W_errinit();
  T_errinit();
  STR_errinit();

  check(static_cast<int>(FileIO::NOTFOUND) == FIO_NOTFOUND &&
            static_cast<int>(FileIO::SHORTREAD) == FIO_SHORTREAD &&
            static_cast<int>(Words::None) == W_None &&
            static_cast<int>(Texts::CUT) == T_CUT,
        "values against the C header");

  std::error_code ec = FileIO::NOTFOUND;
  check(ec == FileIO::NOTFOUND, "ec == FileIO::NOTFOUND");
  check(ec != FileIO::BADMODE, "ec != FileIO::BADMODE");
  check(ec.value() == FIO_NOTFOUND, "value");
  check(std::strcmp(ec.category().name(), "tarvex") == 0, "category name");
  // std::error_code equality compares category addresses as well as values, so a second category
  // object would make equal codes differ.
  check(&ec.category() == &tarvex::error_category(), "one category");
  check(std::error_code(Words::match) == tarvex::make_error_code(W_match),
        "an enum of another facility, the same category");
  check(!open_mode(true) && open_mode(false) == FileIO::BADMODE,
        "a function's result");

  // This is the global string, not std::string; a using-directive for std in this file would make
  // the name ambiguous.
  std::error_code too_long = string::TOO_LONG;
  check(too_long == string::TOO_LONG && too_long.value() == STR_TOO_LONG,
        "an enum named as a class of std");

  check_message(ec, "file %s not found");
  check_message(FileIO::SHORTREAD, "short read at record %d");
  check_message(Words::MACRO, "from_a_macro_%s");
  check_message(Texts::ESCAPES, "tab\there \"quoted\" back\\slash\nnew line");
  check_message(Texts::JOINED, "one, two");
  check_message(Texts::CUT, "ab");
  // An empty text is still a non-null pointer, so message() returns it rather than the
  // unknown-code text.
  check_message(Texts::EMPTY, "");
  // One past the last code, 12290 + 1 = 12291, has no text, so message() takes its errfac_format
  // path.
  check_message(tarvex::make_error_code(FIO_LAST_ERROR + 1),
                "unknown error 12291");

  try {
    throw std::system_error(FileIO::BADMODE);
  } catch (const std::system_error& e) {
    check(e.code() == FileIO::BADMODE, "system_error's code");
    // The layout of what() is left to the library, so only the presence of the text is tested.
    check(std::string(e.what()).find("bad open mode") != std::string::npos,
          "system_error's text");
  }
  // Yields 0 or 1, not the count, since a count of 256 could be truncated to a successful exit
  // status.
  return failures != 0;
}
