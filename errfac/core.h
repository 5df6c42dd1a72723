// The core library's interface, which the generator, tarvex-lint and
// tarvex-catalog build on: the driver's per-cycle state, the failure path, the
// file helpers and the scanners.
#ifndef TARVEX_CORE_H
#define TARVEX_CORE_H

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ErrFac.h"
#include "platform.h"

// Line numbers and counts of lines: wide enough for any file that fits on a
// disk.
using LineNo = std::uint64_t;

// failure.cc: how a run ends.

// What every run does first: start_platform(), and makes running out of
// memory write `oom_message` and end with status 1.
void start_run(const char* oom_message);

// Writes a trace line or diagnostic to the standard error stream at once,
// after the names that wait for it.
void trace(const std::string& text);
// Adds the name of a code line and a space to the trace. The name waits for
// the text that ends its trace line (the next trace() or failure), or for
// enough others to be worth a write.
void trace_name(std::string_view name);
// From now on the trace is kept instead of written: a run that succeeds
// writes nothing to standard error, one that fails writes the whole trace
// before its message, as it would have without this.
void trace_only_on_failure();
// Writes the one message of a failure, removes the files marked for removal
// and ends the run with status 1.
[[noreturn]] void fatal(const std::string& msg);

// dofile.cc: file names and streams.

// The base name is everything before the first dot of the whole argument,
// the extension everything from it (empty when there is no dot).
std::string base_filename(const std::string& p);
std::string ext_filename(const std::string& p);
// The definition file an argument names: its base name and extension, the
// extension ".err" when it has none.
std::string cmd_filename(const std::string& p);

// The names of one cycle. Without an output directory they come from the
// whole argument, as above. With one, the base name and extension come from
// the argument's last component, the definition file is read where the
// argument says, and the outputs are made in the output directory.
struct FileNames {
  std::string basename;
  std::string cmdfile;
  std::string hfile;
  std::string cfile;
};
FileNames file_names(const std::string& arg, const char* outdir);

// The value of an option that takes one (-R, -o and the like): the text
// joined to it, from argv[i][joined] on, or else the next argument, to which
// i then moves. Null when there is none or the next argument is empty, which
// names no file or directory.
const char* option_value(int argc, char** argv, int& i, std::size_t joined);

// Reads all of a stream into `text`. False when a read failed, which is not
// the end of the input: then nothing of it is to be used.
bool read_whole(std::FILE* strm, std::string& text);

InStream open_istream(const std::string& fname,
                      std::optional<FileStamp>* stamp = nullptr);
// `opened`, when known, is the stamp of the stream as it was opened, none of
// it read yet, which tells how much there is to read.
std::string read_stream(std::FILE* strm, const std::string& fname,
                        const std::optional<FileStamp>& opened = std::nullopt);

// Ends the run with the message of what an output's step failed at.
[[noreturn]] void fail_output(const std::string& fname,
                              const OutputFailure& failed);

using OutStream = std::unique_ptr<Output>;
// Each opens, closes or commits an output, or ends the run with the message
// of what failed, naming the output `fname`.
OutStream open_ostream(const std::string& fname,
                       const Output* sibling = nullptr);
void close_ostream(Output& strm, const std::string& fname);
// Both outputs of a cycle replace their old content, or neither does.
void commit_ostreams(Output& first, const std::string& first_name,
                     Output& second, const std::string& second_name);

// gettok.cc: scanning text.

// The main registry file and the local one, in the order a lookup reads
// them, each to follow the registry directory.
inline constexpr const char* REGISTRY_FILES[] = {"/tarvex_t", "/tarvex_t.loc"};

// What separates the words of a directive and the name and argument word of
// a code line.
constexpr const char* WORD_DELIMS = " \t\n";
// The most codes a facility holds: the number of an error within its
// facility must fit in OFFSET_MASK.
constexpr std::size_t MAX_CODES = static_cast<std::size_t>(OFFSET_MASK) + 1;

char* gettok(char* inbuf, const char* tmnl);
// Space, and tab, newline, vertical tab, form feed and carriage return,
// which stand together in ASCII. Inline: the readers ask it of each byte.
inline bool is_space(char ch) {
  return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

// What a line of a definition file is, by its first character alone: a
// directive after ".", a comment after ";", and a code line otherwise, an
// empty or indented line too.
enum class LineKind { kDirective, kComment, kCode };
LineKind line_kind(const char* buf);

// The directives that do something; any other keyword, also one glued to
// further text or in another letter case, is echoed and otherwise ignored.
enum class Keyword { kFacility, kSeverity, kOther };
// A directive line with its keyword cut off in place; gettok(nullptr,
// WORD_DELIMS) then gives the words that follow it.
struct DirectiveLine {
  Keyword kind;
  const char* keyword;
};
DirectiveLine split_directive(char* buf);

// A code line as LineReader gives it, so without a newline, cut into its
// three pieces, each NUL-terminated within the line's buffer: the name; the
// argument word, empty when the rest of the line begins with a double quote;
// the message text as written, trailing white space included. The lengths
// come with them, so that no caller counts them again.
struct CodeLine {
  const char* name;
  const char* args;
  const char* text;
  std::size_t name_size = 0;
  std::size_t args_size = 0;
  std::size_t text_size = 0;
};
CodeLine split_code_line(char* buf);

// The lines of a definition file as the reader takes them: each line without
// its newline (and a carriage return right before it); the white space after
// it is skipped, so blank lines and indentation after the first line are
// never seen. eof() turns true with the line that uses up the input, which
// is still to be dispatched; an empty input is one empty line.
// The lines are cut in place in the reader's own copy of the input, which a
// caller that has no more use for the text moves in.
class LineReader {
 public:
  explicit LineReader(std::string text) : text_(std::move(text)) {}
  bool eof() const { return eof_; }
  // The next line, NUL-terminated, in the reader's copy of the input, which
  // the caller may cut up as far as that NUL.
  char* next();
  // The number of the line next() returned last, counting from 1.
  LineNo lineno() const { return lineno_; }
  // At most how many lines that are not blank are still to come: each but
  // the last takes a byte and its newline.
  std::size_t lines_left() const { return (text_.size() - pos_) / 2 + 1; }

 private:
  std::string text_;
  std::size_t pos_ = 0;
  LineNo lineno_ = 0;
  LineNo next_lineno_ = 1;
  bool eof_ = false;
};

// One ".define <name> <code>" entry of a registry file. A name or code that
// the end of the file cuts off is empty, and the entry not complete.
struct RegistryEntry {
  std::string_view name;
  std::string_view code;
  LineNo line = 0;
  LineNo code_line = 0;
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
    LineNo line = 0;
  };
  Word word();

  std::string_view text_;
  std::size_t pos_ = 0;
  LineNo line_ = 1;
  // The code word of the entry found last, which is read only once though
  // the walk looks at it again as a possible ".define".
  Word code_{};
  bool has_code_ = false;
};

// Names are C strings: a NUL byte in a word ends it.
std::string_view as_c_string(std::string_view word);
// An optional sign and the digits up to the first other character, taken
// modulo 2^16 as a signed 16-bit value; no digits give 0.
int code_value(std::string_view word);
// The registry's rule, which the generator's lookup and tarvex-lint both
// follow: in one file the first entry of a name is the one read, and its
// code of -1 says "not here", so that the lookup goes on to the next file.
constexpr int NOT_HERE = -1;

// The first entry of each name of a registry text, by name: what a lookup
// reads. The entries view the text,
// which must outlive them unchanged.
class RegistryNames {
 public:
  RegistryNames() = default;
  // Every entry of the text.
  explicit RegistryNames(std::string_view registry);
  // The entry the walk met next: null when it is the first of its name,
  // which is then kept; otherwise the first, which stands.
  const RegistryEntry* add(const RegistryEntry& e);
  const RegistryEntry* find(std::string_view name) const;

 private:
  // An ordered map, so that no registry makes its lookups slow.
  std::map<std::string_view, RegistryEntry> first_;
};

// The registry's lookup, which the generator and tarvex-lint share: the
// entry of a name in the main file or, only where that has none whose code
// is other than NOT_HERE, in the local one; null when neither has it.
// `in_file(i)` gives the entry of the name in REGISTRY_FILES[i], or null,
// and is asked of the local file only when the main one has none.
template <class InFile>
const RegistryEntry* look_up(InFile in_file) {
  for (std::size_t i = 0; i < std::size(REGISTRY_FILES); ++i) {
    const RegistryEntry* e = in_file(i);
    if (e && code_value(e->code) != NOT_HERE) return e;
  }
  return nullptr;
}

#endif  // TARVEX_CORE_H
