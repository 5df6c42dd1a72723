// What the modules of the generator share: the driver's per-cycle state, the
// failure path, the file helpers and the scanners.
#ifndef TARVEX_TARVEX_H
#define TARVEX_TARVEX_H

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

struct FileCloser {
  // Streams closed here were only read: a failing close loses nothing.
  void operator()(std::FILE* f) const { (void)std::fclose(f); }
};
using InStream = std::unique_ptr<std::FILE, FileCloser>;
using OutStream = std::unique_ptr<std::ofstream>;

// tarvex.cc: the driver.

// The state of the cycle that is running: the names derived from one file
// argument and the three open streams. An output stream that is set here is
// a file this cycle has created, which a failure removes.
struct Cycle {
  std::string basename;
  std::string cmdfile;
  std::string hfile;
  std::string cfile;
  InStream cmdstrm;
  OutStream hstrm;
  OutStream cstrm;
};
extern Cycle cycle;
extern const char* regdirname;

// Writes a trace line or diagnostic to the standard error stream at once.
void trace(const std::string& text);
// Writes the one message of a failure, removes the failing cycle's outputs
// and ends the run with status 1.
[[noreturn]] void fatal(const std::string& msg);

// dofile.cc: file names and streams.
std::string base_filename(const std::string& p);
std::string ext_filename(const std::string& p);
InStream open_istream(const std::string& fname);
std::string read_stream(std::FILE* strm, const std::string& fname);
OutStream open_ostream(const std::string& fname);
void close_ostream(std::ofstream& strm, const std::string& fname);

// gettok.cc: the token scanner and the registry scan.
char* gettok(char* inbuf, const char* tmnl);
bool is_space(char ch);
int fac_code(std::string_view registry, std::string_view facname);

#endif  // TARVEX_TARVEX_H
