// File names and streams: the names an argument gives (and the rule by which
// an option takes the name it is given), opening and reading
// files with their trace lines and failures, and the opening of the outputs,
// which replace their old content only whole (platform.h).
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core.h"

namespace {

[[noreturn]] void fail_open(const std::string& fname, int err) {
  fatal((err == ENOENT ? "tarvex> file does not exist -- "
                       : "tarvex> file not open -- ") +
        fname + "\n");
}

[[noreturn]] void not_written(const std::string& fname) {
  fatal("tarvex> file not written -- " + fname + "\n");
}

}  // namespace

void fail_output(const std::string& fname, const OutputFailure& failed) {
  if (failed.step == OutputFailure::Step::kOpen) fail_open(fname, failed.err);
  not_written(fname);
}

std::string base_filename(const std::string& p) {
  return p.substr(0, p.find('.'));
}

std::string ext_filename(const std::string& p) {
  std::size_t dot = p.find('.');
  return dot == std::string::npos ? std::string() : p.substr(dot);
}

std::string cmd_filename(const std::string& p) {
  std::string ext = ext_filename(p);
  return base_filename(p) + (ext.empty() ? ".err" : ext);
}

FileNames file_names(const std::string& arg, const char* outdir) {
  FileNames n;
  if (!outdir) {
    n.basename = base_filename(arg);
    n.cmdfile = cmd_filename(arg);
    n.hfile = n.basename + ".h";
    n.cfile = n.basename + ".c";
    return n;
  }
  std::string last = name_part(arg);
  n.basename = base_filename(last);
  n.cmdfile = ext_filename(last).empty() ? arg + ".err" : arg;
  std::string dir = outdir;
  if (!dir.empty() && !is_separator(dir.back()) && root_size(dir) != dir.size())
    dir += '/';
  n.hfile = dir + n.basename + ".h";
  n.cfile = dir + n.basename + ".c";
  return n;
}

const char* option_value(int argc, char** argv, int& i, std::size_t joined) {
  if (argv[i][joined] != '\0') return argv[i] + joined;
  if (i + 1 >= argc || argv[i + 1][0] == '\0') return nullptr;
  return argv[++i];
}

namespace {

// Read straight into the string, so that no buffer on the stack takes a
// stack that may be small. A regular file is read in one piece into a string
// of its size; asking for one byte more finds its end in the same call. A
// file that grows meanwhile, or one of unknown size, is read in pieces that
// double.
bool read_rest(std::FILE* strm, std::string& text, std::size_t left) {
  constexpr std::size_t FIRST_PIECE = 65536;
  std::size_t used = text.size();
  std::size_t want = left > 0 ? left + 1 : FIRST_PIECE;
  for (;;) {
    text.resize(used + want);
    std::size_t n = std::fread(&text[used], 1, want, strm);
    used += n;
    if (n < want) break;
    want = std::max(want, FIRST_PIECE) * 2;
  }
  text.resize(used);
  return !std::ferror(strm);
}

}  // namespace

bool read_whole(std::FILE* strm, std::string& text) {
  return read_rest(strm, text, size_left(strm));
}

InStream open_istream(const std::string& fname,
                      std::optional<FileStamp>* stamp) {
  int err = 0;
  InStream strm = open_readable(fname, err, stamp);
  if (!strm) fail_open(fname, err);
  trace("open_istream> " + fname + "\n");
  return strm;
}

// Reads the whole stream. A failed read is not taken for the end of the
// input: nothing of a file that could not be read in full is used.
std::string read_stream(std::FILE* strm, const std::string& fname,
                        const std::optional<FileStamp>& opened) {
  std::string text;
  std::size_t left =
      opened ? static_cast<std::size_t>(std::max<std::int64_t>(opened->size, 0))
             : size_left(strm);
  if (!read_rest(strm, text, left))
    fatal("tarvex> file not read -- " + fname + "\n");
  return text;
}

OutStream open_ostream(const std::string& fname, const Output* sibling) {
  OutputFailure failed;
  OutStream strm = Output::open(fname, sibling, failed);
  if (!strm) fail_output(fname, failed);
  trace("open_ostream> " + fname + "\n");
  return strm;
}

void close_ostream(Output& strm, const std::string& fname) {
  OutputFailure failed;
  if (!strm.close(failed)) fail_output(fname, failed);
}

void commit_ostreams(Output& first, const std::string& first_name,
                     Output& second, const std::string& second_name) {
  OutputFailure failed;
  int which = 0;
  if (!replace_together({&first, &second}, failed, which))
    fail_output(which == 0 ? first_name : second_name, failed);
}
