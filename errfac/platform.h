// What the generator asks of the operating system: the rules of paths, the
// identity and reading of files, the output that is replaced whole, and the
// signals or console events that end a run. posix.cc implements it for
// POSIX systems and windows.cc for Windows; a build compiles the one of its
// target, and nothing else differs between them.
#ifndef TARVEX_PLATFORM_H
#define TARVEX_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class OutBuf;

struct FileCloser {
  // Streams closed here were only read: a failing close loses nothing.
  void operator()(std::FILE* f) const { (void)std::fclose(f); }
};
using InStream = std::unique_ptr<std::FILE, FileCloser>;

// Paths.

// The characters that end a component: '/', and on Windows '\' too.
bool is_separator(char c);
// How much of the start of `path` is its root, which no component ends:
// "/" on POSIX; on Windows a drive ("C:" or "C:\"), a UNC share
// ("\\server\share\") or a leading separator. 0 for a relative path.
std::size_t root_size(std::string_view path);
// The directory part of a path, without the separator that ends it unless
// that is the root ("/" for a name in the root, "" for a name without one),
// and its last component. platform.cc has them, for every platform alike.
std::string dir_part(const std::string& path);
std::string name_part(const std::string& path);
// The path a chain of links ends at; the path itself when it is no link.
std::string final_target(const std::string& path);
// Where a chain of links ends, absolute and spelled one way only, so that
// links spelled differently to one new file are seen to be one: the part of
// its directory that exists resolved with its links, the rest as written.
std::string normal_target(const std::string& path);
// The registry directory when no option names one: "/etc"; on Windows the
// etc folder of the tree the program is installed in (bin\..\etc), the
// folder that /etc names there in MSYS2 and Cygwin.
const std::string& default_registry();

// Files.

// The identity of a file, links followed: its device and inode, or on
// Windows its volume's serial number and its file index.
struct FileId {
  std::uint64_t dev;
  std::uint64_t ino;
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
  std::int64_t size;
  std::int64_t mtime_sec;
  std::int64_t mtime_nsec;
  bool operator==(const FileStamp& o) const {
    return id == o.id && size == o.size && mtime_sec == o.mtime_sec &&
           mtime_nsec == o.mtime_nsec;
  }
};

// Opens a file to be read, as bytes, or gives nothing and sets `err` (an
// errno value; ENOENT when no such file or directory exists). A directory
// is no readable file. `stamp`, when given, is set to the opened file's
// stamp where it can be had.
InStream open_readable(const std::string& path, int& err,
                       std::optional<FileStamp>* stamp = nullptr);
// What is left to read of a regular file as it is now; 0 for other files,
// of which nothing is known.
std::size_t size_left(std::FILE* strm);

// A file as the platform's calls take it: a descriptor on POSIX, a handle
// on Windows.
using NativeFile = std::intptr_t;
// Standard output (1) or standard error (2).
NativeFile standard_file(int fd);
// Writes all of `p`, again after an interrupted or short write; false, with
// errno set, when a write fails.
bool write_all(NativeFile file, const char* p, std::size_t n);

// The output replaced whole (dofile.cc has the messages and the names).

// What an output could not do, for its caller to tell: be opened (as an open
// for writing would be refused), or be written and put in place. `err` is
// the errno value of the call that failed.
struct OutputFailure {
  enum class Step { kOpen, kWrite };
  Step step = Step::kOpen;
  int err = 0;
};

// A name for the temporary of the output `name`, in its directory: hidden
// and without the output's suffix, so that no build picks it up, and plainly
// tarvex's should a hard kill leave it behind. Another each call.
std::string temporary_name(const std::string& name);
// Tries enough names that only a directory full of them runs out.
constexpr int TEMPORARY_TRIES = 100;
// A random start for the temporaries' names of one run.
std::uint64_t temporary_seed();

// An output of a cycle. Its links are followed first, and the file they end
// at is opened and checked as an open for writing would check it; its old
// content stays until commit(). The new content goes to a temporary in the
// same directory, which commit() renames over that file, and only while the
// name still holds the file that was opened; until then, whatever ends the
// run, or the output's end, removes the temporary. The two outputs of a
// cycle in one directory share what they hold of it, the second made with
// the first as its sibling. An output that is not a regular file is written
// in place; a regular one in a directory where no temporary may be made is
// written in place by commit(). Each step that fails says what failed in
// `failed`; the output is then only to be let go.
class Output {
 public:
  // Nothing, and `failed` set, when the output cannot be opened.
  static std::unique_ptr<Output> open(std::string path, const Output* sibling,
                                      OutputFailure& failed);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Asked before anything is written: an output whose new content is the
  // same as its old is left as it is, not replaced, its time unchanged, as
  // prepare() finds.
  void keep_if_unchanged();
  OutBuf& stream();
  // Writes out and closes a temporary or a file written in place.
  bool close(OutputFailure& failed);
  // Checks, once closed, that the new content can go in place; with
  // `keep_old`, gives the old content a second name beside it, so that
  // restore() can put it back where the file system has hard links (on
  // Windows, where the old content can be read).
  bool prepare(bool keep_old, OutputFailure& failed);
  // Puts the new content in place of the old.
  bool commit(OutputFailure& failed);
  // After commit(): puts the old content back (or takes a new file away);
  // false where that cannot be, as for a file written in place.
  bool restore();
  // The second name of the old content goes.
  void forget_old();
  // Whether the output was made where there was no file.
  bool made_file() const;
  // Whether commit() writes the file itself, which restore() cannot undo.
  bool in_place() const;

  struct Impl;  // the platform's, behind what output.h says of it

 private:
  explicit Output(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Replaces the new content of both outputs, closed, or of neither: both
// are prepared before either is committed, those written in place last, and
// one that fails to go in place puts back those committed before it. False,
// with `failed` and the index of the output that failed in `which`, when
// one failed; what could not be put back is then only a file written in
// place.
bool replace_together(Output* const (&outputs)[2], OutputFailure& failed,
                      int& which);

// How a run ends (failure.cc has the trace and the messages).

// What every run does first: opens any closed standard descriptor on the
// null device, so that no file opened later becomes one; makes a lost
// reader or an over-size file a failed write, not the end of the run;
// writes the standard streams as bytes; and makes the terminating signals
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT) or console events (Ctrl-C, Ctrl-Break,
// the console closing) remove the run's unfinished files before they end
// the process.
void start_platform();
// Writes all of `p` to the standard error stream; nothing is left to tell
// a failure to.
inline void write_stderr(const char* p, std::size_t n) {
  (void)write_all(standard_file(2), p, n);
}
// From now on no signal or console event ends the run: only the run itself.
void block_events();
// Removes the files that would be left unfinished. Safe in a signal
// handler.
void remove_marked();
// Ends the process at once with `status`, nothing flushed or destroyed.
[[noreturn]] void exit_now(int status);

// Whether standard output is open; asked before start_platform() opens what
// is closed.
bool standard_output_is_open();

// Holds the terminating signals or console events back while it lives, so
// that a file and its mark appear, or a rename and its unmarking happen,
// together: one that comes meanwhile is acted on when the outermost hold
// ends.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

#endif  // TARVEX_PLATFORM_H
