// libFuzzer target: a facility built from the input's lines (long name,
// short name, base name, then records of severity byte, args and text),
// written out as header and source into string streams.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ErrFac.h"

namespace {

std::vector<std::string> split_lines(const std::uint8_t* data,
                                     std::size_t size) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n')
      lines.emplace_back();
    else
      lines.back().push_back(static_cast<char>(data[i]));
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::vector<std::string> lines = split_lines(data, size);
  while (lines.size() < 3) lines.emplace_back();
  long code = static_cast<std::int16_t>(lines[0].size() * 257);
  ErrorFacility fac(lines[0], lines[1], code, lines[2]);
  std::ostringstream header;
  fac.h_init(header);
  for (std::size_t i = 3; i + 1 < lines.size(); i += 2) {
    int sev = lines[i].empty() ? 0 : static_cast<signed char>(lines[i][0]) % 5;
    fac.add(ErrorSpecs{sev, lines[i], lines[i + 1]});
    fac.h_define(header, lines[i].c_str(), code * 4096 + static_cast<long>(i));
  }
  fac.h_finish(header);
  std::ostringstream source;
  fac.printOn(source);
  // Every record is one table line: " {" ... " }" with a comma but the last.
  const std::string text = source.str();
  std::size_t records = 0;
  for (std::size_t at = text.find("\n {"); at != std::string::npos;
       at = text.find("\n {", at + 1))
    ++records;
  if (records < fac.size()) std::abort();
  return 0;
}
