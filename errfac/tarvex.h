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

// dofile.cc: streams.
InStream open_istream(const std::string& fname);
std::string read_stream(std::FILE* strm, const std::string& fname);
OutStream open_ostream(const std::string& fname);
void close_ostream(std::ofstream& strm, const std::string& fname);

// gettok.cc: scanning text.

// The base name is everything before the first dot of the whole argument,
// the extension everything from it (empty when there is no dot).
std::string base_filename(const std::string& p);
std::string ext_filename(const std::string& p);
// Reads all of a stream into `text`. False when a read failed, which is not
// the end of the input: then nothing of it is to be used.
bool read_whole(std::FILE* strm, std::string& text);

// The definition file an argument names: its base name and extension, the
// extension ".err" when it has none.
std::string cmd_filename(const std::string& p);

char* gettok(char* inbuf, const char* tmnl);
bool is_space(char ch);

// The lines of a definition file as the reader takes them: each line without
// its newline (and a carriage return right before it); the white space after
// it is skipped, so blank lines and indentation after the first line are
// never seen. eof() turns true with the line that uses up the input, which
// is still to be dispatched; an empty input is one empty line.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  bool eof() const { return eof_; }
  // The next line, NUL-terminated, in a buffer the caller may cut up.
  char* next();
  // The number of the line next() returned last, counting from 1.
  int lineno() const { return lineno_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int lineno_ = 0;
  int next_lineno_ = 1;
  bool eof_ = false;
  std::string line_;
};

// One ".define <name> <code>" entry of a registry file. A name or code that
// the end of the file cuts off is empty, and the entry not complete.
struct RegistryEntry {
  std::string_view name;
  std::string_view code;
  int line = 0;
  int code_line = 0;
  bool complete = false;
};

// Walks the entries of a registry text in the order a lookup meets them.
// Words are runs of bytes between white space. After ".define" the next word
// is the name, and the walk goes on with the word after the name, which is
// the code, so that word may itself start an entry.
class RegistryScanner {
 public:
  explicit RegistryScanner(std::string_view text) : text_(text) {}
  bool next(RegistryEntry& entry);

 private:
  struct Word {
    std::string_view text;
    int line;
  };
  Word word();

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// Names are C strings: a NUL byte in a word ends it.
std::string_view as_c_string(std::string_view word);
// An optional sign and the digits up to the first other character, taken
// modulo 2^16 as a signed 16-bit value; no digits give 0.
int code_value(std::string_view word);
// The code of the first entry for `facname`, or -1.
int fac_code(std::string_view registry, std::string_view facname);

#endif  // TARVEX_TARVEX_H
