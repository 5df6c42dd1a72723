// libFuzzer target: the registry scan. The input's first line is the name
// looked up, the rest is the registry text. The first entries by name must
// give what a plain walk over the entries gives.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t nl = input.find('\n');
  if (nl == std::string_view::npos) return 0;
  std::string_view name = input.substr(0, nl);
  std::string_view registry = input.substr(nl + 1);
  int code = NOT_HERE;
  RegistryScanner scan(registry);
  RegistryEntry entry;
  while (scan.next(entry))
    if (as_c_string(entry.name) == name) {
      code = code_value(entry.code);
      break;
    }
  if (code < -32768 || code > 32767) std::abort();
  RegistryNames names(registry);
  const RegistryEntry* first = names.find(name);
  if ((first ? code_value(first->code) : NOT_HERE) != code) std::abort();
  return 0;
}
