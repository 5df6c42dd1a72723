// Reports two errors as std::error_code and one as std::system_error.
#include <iostream>
#include <system_error>

#include "app_errors.hpp"
extern "C" {
#include "fileio.h"
#include "netio.h"
}

// Enters both facilities first, then passes their enumerators through the standard error types by
// implicit conversion.
int main() {
  FIO_errinit();
  NET_errinit();
  std::error_code ec = FileIO::NOTFOUND;
  std::cout << ec.category().name() << " " << ec.value() << ": " << ec.message()
            << "\n";
  ec = NetIO::RETRY;
  // Equality compares the category as well as the value, so a number alone never makes two codes
  // equal.
  std::cout << (ec == NetIO::RETRY) << (ec == FileIO::NOTFOUND) << " "
            << ec.message() << "\n";
  try {
    throw std::system_error(FileIO::BADMODE, "open");
  } catch (const std::system_error& e) {
    // The text combines the "open" given at the throw with the code's own message.
    std::cout << e.what() << "\n";
  }
  return 0;
}
