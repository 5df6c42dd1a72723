// The floor of tarvex-lint's work on a large definition file: tarvex's own
// reading of the file and cutting of its code lines, with nothing made of
// them. Prints the number of code lines.
#include <cstdio>
#include <string>

#include "core.h"

int main(int argc, char** argv) {
  start_run("cut: out of memory\n");
  if (argc != 2) fatal("usage: cut DEFINITION\n");
  InStream strm = open_istream(argv[1]);
  LineReader lines(read_stream(strm.get(), argv[1]));
  unsigned long codes = 0;
  while (!lines.eof()) {
    char* buf = lines.next();
    if (buf[0] == '.' || buf[0] == ';') continue;
    split_code_line(buf);
    ++codes;
  }
  std::printf("%lu code lines\n", codes);
  return 0;
}
