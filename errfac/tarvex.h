// What the modules of the generator share: the driver's per-cycle state, the
// failure path, the file helpers and the scanners.
#ifndef TARVEX_TARVEX_H
#define TARVEX_TARVEX_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ErrFac.h"

// Line numbers and counts of lines: wide enough for any file that fits on a
// disk.
using LineNo = std::uint64_t;

struct FileCloser {
  // Streams closed here were only read: a failing close loses nothing.
  void operator()(std::FILE* f) const { (void)std::fclose(f); }
};
using InStream = std::unique_ptr<std::FILE, FileCloser>;

// failure.cc: how a run ends.

// What every run does first: opens any closed standard descriptor on
// /dev/null, so that no file opened later becomes one; ignores SIGPIPE and
// SIGXFSZ, so that a lost reader or an over-size file is a failed write;
// makes SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the files marked below
// before they end the process; and makes running out of memory write
// `oom_message` and end with status 1.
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
void hold_trace();
// Writes the one message of a failure, removes the files marked for removal
// and ends the run with status 1.
[[noreturn]] void fatal(const std::string& msg);

// The files a failure or a terminating signal removes, each a name in an open
// directory: at most two at a time. The name must stay valid and unchanged
// until it is unmarked.
void mark_for_removal(int dir, const char* name);
void unmark_for_removal(int dir, const char* name);

// Holds SIGINT, SIGTERM, SIGHUP and SIGQUIT back while it lives, so that a
// file and its mark appear, or a rename and its unmarking happen, together:
// one that comes meanwhile is acted on when the outermost hold ends.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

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

// The identity of a file, links followed.
struct FileId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileId& o) const {
    return dev == o.dev && ino == o.ino;
  }
  bool operator<(const FileId& o) const {
    return dev != o.dev ? dev < o.dev : ino < o.ino;
  }
};
// Nothing when the path names no file.
std::optional<FileId> file_id(const std::string& path);

// What shows that a file is as it was when it was last read: its identity,
// size and time of last modification.
struct FileStamp {
  FileId id;
  off_t size;
  struct timespec mtime;
  bool operator==(const FileStamp& o) const {
    return id == o.id && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

// Opens a file to be read, or gives nothing and sets `err`. A directory
// opens for reading, but no read of it ever succeeds, so it is no readable
// file (EISDIR). `stamp`, when given, is set to the opened file's stamp
// where it can be had.
InStream open_readable(const std::string& path, int& err,
                       std::optional<FileStamp>* stamp = nullptr);
// Reads all of a stream into `text`. False when a read failed, which is not
// the end of the input: then nothing of it is to be used.
bool read_whole(std::FILE* strm, std::string& text);

InStream open_istream(const std::string& fname,
                      std::optional<FileStamp>* stamp = nullptr);
// `opened`, when known, is the stamp of the stream as it was opened, none of
// it read yet, which tells how much there is to read.
std::string read_stream(std::FILE* strm, const std::string& fname,
                        const std::optional<FileStamp>& opened = std::nullopt);

// The directory part of a path, without the slash that ends it ("/" for a
// name in the root, "" for a name without one), and its last component.
std::string dir_part(const std::string& path);
std::string name_part(const std::string& path);
// The path a chain of symbolic links ends at; the path itself when it is no
// link.
std::string final_target(const std::string& path);

// A buffer in front of a file descriptor. The first failed write is kept and
// what follows is dropped; `hold` keeps everything in memory until flushed.
class FdBuf : public OutBuf {
 public:
  FdBuf();
  FdBuf(const FdBuf&) = delete;
  FdBuf& operator=(const FdBuf&) = delete;
  ~FdBuf() = default;
  void attach(int fd, bool hold);
  // Writes out what is buffered; false when any write failed.
  bool flush_all();
  // Writes out what was held, and from then on writes through.
  bool write_held();

 private:
  void drain(const char* p, std::size_t n) override;
  int fd_ = -1;
  bool hold_ = false;
  bool failed_ = false;
  std::string held_;
};

// An output of a cycle. Its links are followed first, and the file they end
// at is opened without following another and checked as an open for writing
// would check it; its old content stays until commit(). The new content goes
// to a temporary in the same directory, unnamed where the file system allows
// it, which commit() renames over that file, and only while the name still
// holds the file that was opened. The directory is held open, so that a
// directory swapped meanwhile redirects nothing; the two outputs of a cycle
// in one directory hold it open once, the second made with the first as its
// sibling. An output that is not a regular file is written in place; a
// regular one in a directory where no temporary may be made is written in
// place by commit().
class Output {
 public:
  explicit Output(std::string path, const Output* sibling = nullptr);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  OutBuf& stream() { return buf_; }
  // Writes out and closes a temporary or a file written in place.
  void close();
  // Puts the new content in place of the old.
  void commit();
  // Whether the output was made where there was no file.
  bool made_file() const { return !old_ && mode_ != Mode::kStreamed; }

 private:
  enum class Mode { kUnnamed, kNamed, kStreamed, kHeld };
  struct Dir;
  int dirfd() const;
  int open_old(const std::string& target, const Output* sibling);
  int open_temporary(const struct stat* old);
  int open_named(mode_t mode);
  void open_held(int fd);
  void name_unnamed();
  bool still_in_place() const;
  void write_held();

  std::string path_;  // as given, for the trace and the messages
  std::string name_;  // the last component of the final target, in dir_
  std::string temp_;  // the temporary's name in dir_, once it has one
  std::optional<FileId> old_;  // the file replaced, as opened
  Mode mode_ = Mode::kUnnamed;
  std::shared_ptr<const Dir> dir_;
  int fd_ = -1;
  bool marked_ = false;
  FdBuf buf_;
};
using OutStream = std::unique_ptr<Output>;
OutStream open_ostream(const std::string& fname,
                       const Output* sibling = nullptr);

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
bool is_space(char ch);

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

// The code of the first entry for `facname`, found by walking the entries,
// or NOT_HERE where none has that name.
int fac_code(std::string_view registry, std::string_view facname);

// The first entry of each name of a registry text, by name: what a lookup
// reads, for a text looked up more than once. The entries view the text,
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

#endif  // TARVEX_TARVEX_H
