// libFuzzer target: the line tokenizer on arbitrary bytes. The first byte
// picks the delimiter set of each call, so sets change between calls as the
// reader changes them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const char* const kSets[] = {" \t\n", "\n", " ", ""};
  if (size == 0) return 0;
  const unsigned choice = data[0];
  std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);
  char* const begin = line.data();
  char* const end = begin + std::strlen(begin);
  char* buf = begin;
  for (int call = 0; call < 8; ++call) {
    const char* tok = gettok(buf, kSets[(choice >> (call % 4 * 2)) & 3]);
    buf = nullptr;
    // A token always lies within the scanned C string.
    if (tok < begin || tok > end || tok + std::strlen(tok) > end) std::abort();
  }
  return 0;
}
