// Streams: opening, reading and closing files with their trace lines and
// failures.
#include <cerrno>
#include <filesystem>

#include "tarvex.h"

[[noreturn]] static void fail_open(const std::string& fname, int err) {
  fatal((err == ENOENT ? "tarvex> file does not exist -- "
                       : "tarvex> file not open -- ") +
        fname + "\n");
}

// A directory opens for reading here, but no read of it ever succeeds, so it
// counts as a file that cannot be opened.
InStream open_istream(const std::string& fname) {
  errno = 0;
  InStream strm(std::fopen(fname.c_str(), "r"));
  if (!strm) fail_open(fname, errno);
  std::error_code ec;
  if (std::filesystem::is_directory(fname, ec)) fail_open(fname, EISDIR);
  trace("open_istream> " + fname + "\n");
  return strm;
}

// Reads the whole stream. A failed read is not taken for the end of the
// input: nothing of a file that could not be read in full is used.
std::string read_stream(std::FILE* strm, const std::string& fname) {
  std::string text;
  if (!read_whole(strm, text))
    fatal("tarvex> file not read -- " + fname + "\n");
  return text;
}

OutStream open_ostream(const std::string& fname) {
  errno = 0;
  auto strm =
      std::make_unique<std::ofstream>(fname, std::ios::out | std::ios::trunc);
  if (!strm->is_open()) fail_open(fname, errno);
  trace("open_ostream> " + fname + "\n");
  return strm;
}

// Closing flushes what is still buffered, so a full disk may show only here.
void close_ostream(std::ofstream& strm, const std::string& fname) {
  strm.close();
  if (strm.fail()) fatal("tarvex> file not written -- " + fname + "\n");
}
