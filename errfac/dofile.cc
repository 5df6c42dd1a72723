// File names and streams: the names an argument gives, opening, reading and
// closing files with their trace lines and failures, and the outputs, which
// replace their old content only whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "tarvex.h"

namespace {

[[noreturn]] void fail_open(const std::string& fname, int err) {
  fatal((err == ENOENT ? "tarvex> file does not exist -- "
                       : "tarvex> file not open -- ") +
        fname + "\n");
}

[[noreturn]] void not_written(const std::string& fname) {
  fatal("tarvex> file not written -- " + fname + "\n");
}

// The mode an ordinary new file gets: read and write for all, less the
// umask.
mode_t new_file_mode() {
  static const mode_t mode = [] {
    mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// Hidden and without the output's suffix, so that no build picks it up, and
// plainly tarvex's should a SIGKILL leave it behind. It is a name in the
// output's directory, not a path, so it fits wherever the output's path
// fits; the output's name is cut so that the suffix still fits in a
// directory entry.
std::string temporary_name(const std::string& name) {
  static const char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::uint64_t state = [] {
    struct timespec now {};
    (void)clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_nsec) ^
           (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
           (static_cast<std::uint64_t>(getpid()) << 40);
  }();
  std::string temp = "." + name.substr(0, 200) + ".tarvex-";
  for (int i = 0; i < 6; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    temp += kLetters[(state >> 33) % (sizeof kLetters - 1)];
  }
  return temp;
}

// Tries enough names that only a directory full of them runs out.
constexpr int kTemporaryTries = 100;

// A directory that may not be written to: the only failure to make a
// temporary after which the output is written in place instead.
bool is_unwritable(int err) {
  return err == EACCES || err == EPERM || err == EROFS;
}

constexpr std::size_t kBufSize = 65536;

}  // namespace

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
  std::size_t slash = arg.rfind('/');
  std::string last = slash == std::string::npos ? arg : arg.substr(slash + 1);
  n.basename = base_filename(last);
  n.cmdfile = ext_filename(last).empty() ? arg + ".err" : arg;
  std::string dir = outdir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  n.hfile = dir + n.basename + ".h";
  n.cfile = dir + n.basename + ".c";
  return n;
}

namespace {

// What is left to read of a regular file as it is now; nothing is known of
// other files.
std::size_t size_left(std::FILE* strm) {
  struct stat st {};
  if (fstat(fileno(strm), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  long pos = std::ftell(strm);
  if (pos < 0 || st.st_size <= pos) return 0;
  return static_cast<std::size_t>(st.st_size - pos);
}

// Read straight into the string, so that no buffer on the stack takes a
// stack that may be small. A regular file is read in one piece into a string
// of its size; asking for one byte more finds its end in the same call. A
// file that grows meanwhile, or one of unknown size, is read in pieces that
// double.
bool read_rest(std::FILE* strm, std::string& text, std::size_t left) {
  constexpr std::size_t kFirstPiece = 65536;
  std::size_t used = text.size();
  std::size_t want = left > 0 ? left + 1 : kFirstPiece;
  for (;;) {
    text.resize(used + want);
    std::size_t n = std::fread(&text[used], 1, want, strm);
    used += n;
    if (n < want) break;
    want = std::max(want, kFirstPiece) * 2;
  }
  text.resize(used);
  return !std::ferror(strm);
}

}  // namespace

bool read_whole(std::FILE* strm, std::string& text) {
  return read_rest(strm, text, size_left(strm));
}

namespace {

FileStamp stamp_of(const struct stat& st) {
  return FileStamp{{st.st_dev, st.st_ino}, st.st_size, st.st_mtim};
}

}  // namespace

InStream open_readable(const std::string& path, int& err,
                       std::optional<FileStamp>* stamp) {
  errno = 0;
  InStream strm(std::fopen(path.c_str(), "r"));
  err = errno;
  if (!strm) return strm;
  // Every reader takes a whole file, or the head of one, in one read into a
  // buffer of its own: the stream's buffer would only cost an fstat to size
  // it and a copy.
  (void)std::setvbuf(strm.get(), nullptr, _IONBF, 0);
  struct stat st {};
  bool known = fstat(fileno(strm.get()), &st) == 0;
  if (known && S_ISDIR(st.st_mode)) {
    err = EISDIR;
    strm.reset();
  } else if (stamp && known) {
    *stamp = stamp_of(st);
  }
  return strm;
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
      opened ? static_cast<std::size_t>(std::max<off_t>(opened->size, 0))
             : size_left(strm);
  if (!read_rest(strm, text, left))
    fatal("tarvex> file not read -- " + fname + "\n");
  return text;
}

std::optional<FileId> file_id(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

namespace {

// The text of the link `path` is, or nothing when it is no link.
std::optional<std::string> link_text(const std::string& path) {
  std::string to(128, '\0');
  for (;;) {
    ssize_t n = readlink(path.c_str(), &to[0], to.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < to.size()) {
      to.resize(static_cast<std::size_t>(n));
      return to;
    }
    to.resize(to.size() * 2);
  }
}

}  // namespace

std::string dir_part(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return path.substr(0, slash == 0 ? 1 : slash);
}

std::string name_part(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// Whether the kernel's rule for links in world-writable sticky directories
// (such as /tmp) lets this process follow the link `path`: there, only a
// link of the directory's owner or of the process's own is followed, so
// that another user's link cannot point a run at a file of the process's.
bool may_follow(const std::string& path) {
  std::string dir = dir_part(path);
  struct stat in {};
  struct stat link {};
  if (stat(dir.empty() ? "." : dir.c_str(), &in) != 0 ||
      lstat(path.c_str(), &link) != 0)
    return false;
  bool open_to_all = (in.st_mode & S_ISVTX) && (in.st_mode & S_IWOTH);
  return !open_to_all || link.st_uid == in.st_uid || link.st_uid == geteuid();
}

}  // namespace

// 40 links, as the kernel follows at most; a longer chain fails to open.
// The chain ends at a link the kernel would not follow, which the open
// without following then refuses.
std::string final_target(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::optional<std::string> to = link_text(p);
    if (!to || !may_follow(p)) break;
    if (to->empty() || (*to)[0] != '/') {
      std::string dir = dir_part(p);
      if (!dir.empty() && dir.back() != '/') dir += '/';
      *to = dir + *to;
    }
    p = std::move(*to);
  }
  return p;
}

FdBuf::FdBuf() : OutBuf(kBufSize) {}

void FdBuf::attach(int fd, bool hold) {
  fd_ = fd;
  hold_ = hold;
}

// The first failed write is kept and what follows is dropped.
void FdBuf::drain(const char* p, std::size_t n) {
  if (hold_) {
    held_.append(p, n);
    return;
  }
  while (n > 0 && !failed_) {
    ssize_t done = ::write(fd_, p, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      failed_ = true;
      break;
    }
    p += done;
    n -= static_cast<std::size_t>(done);
  }
}

bool FdBuf::flush_all() {
  flush();
  return !failed_;
}

std::size_t FdBuf::held_size() {
  flush();
  return held_.size();
}

bool FdBuf::write_held() {
  flush();
  hold_ = false;
  drain(held_.data(), held_.size());
  std::string().swap(held_);
  return !failed_;
}

// A directory outputs are made in, held open so that a directory swapped
// meanwhile redirects nothing.
struct Output::Dir {
  Dir(std::string p, int f) : path(std::move(p)), fd(f) {}
  ~Dir() { ::close(fd); }
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  const std::string path;  // as the final target names it, "" for "."
  const int fd;
};

// The file the links end at is opened without following a link, so that the
// file checked here is the file commit() replaces. The path as given is tried
// first: it is no link far more often than it is one, and then there is
// nothing to resolve. It is opened as an open for writing would open it,
// without truncating it: the same failures give the same messages at the
// same point, and only then is the temporary made.
Output::Output(std::string path, const Output* sibling)
    : path_(std::move(path)) {
  int fd = open_old(path_, sibling);
  if (fd < 0 && errno == ELOOP) fd = open_old(final_target(path_), sibling);
  if (fd < 0 && errno != ENOENT) fail_open(path_, errno);
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) != 0) fail_open(path_, errno);
  if (fd >= 0 && !S_ISREG(st.st_mode)) {
    // A device or FIFO has no old content to keep, and is not ours to
    // replace.
    mode_ = Mode::kStreamed;
    fd_ = fd;
    buf_.attach(fd, false);
    return;
  }
  if (fd >= 0) old_ = FileId{st.st_dev, st.st_ino};
  int err = open_temporary(fd >= 0 ? &st : nullptr);
  if (err == 0) {
    if (fd >= 0) ::close(fd);
    return;
  }
  if (is_unwritable(err)) {
    open_held(fd);
    return;
  }
  // Writing in place after any other failure (a full disk, no inodes) would
  // lose the old content to the next failure.
  if (fd >= 0) ::close(fd);
  not_written(path_);
}

int Output::dirfd() const { return dir_->fd; }

// Opens the directory of `target` (the sibling's, when it is the same one,
// as for the two outputs of a cycle) and the name in it without following a
// link: -1 and errno ELOOP when the name is a link.
int Output::open_old(const std::string& target, const Output* sibling) {
  std::string dir = dir_part(target);
  name_ = name_part(target);
  if (sibling && sibling->dir_->path == dir) {
    dir_ = sibling->dir_;
  } else {
    errno = 0;
    int fd = ::open(dir.empty() ? "." : dir.c_str(),
                    O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail_open(path_, errno);
    dir_ = std::make_shared<const Dir>(std::move(dir), fd);
  }
  return ::openat(dirfd(), name_.c_str(),
                  O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
}

Output::~Output() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// An unnamed file can be given a name by anyone allowed to write its
// directory only through /proc; whether it is mounted is looked at once a
// run, not at every output.
bool can_name_unnamed() {
  static const bool have_proc = access("/proc/self/fd", F_OK) == 0;
  return have_proc;
}

std::string proc_fd_path(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// File systems without unnamed files say so in one of these ways.
bool no_unnamed_files(int err) {
  return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

// The temporary is made with the mode it is to have, which the umask or a
// directory's default ACL may narrow, and with the process's owner and group,
// or the directory's group; what it got is looked at, so that its mode and
// owner are set only where they differ. The owner before the mode, so that a
// named temporary is readable by its final group alone.
void set_mode_and_owner(int fd, mode_t mode, const struct stat* old) {
  struct stat st {};
  bool known = fstat(fd, &st) == 0;
  if (old && !(known && st.st_uid == old->st_uid && st.st_gid == old->st_gid))
    (void)!fchown(fd, old->st_uid, old->st_gid);
  if (!known || (st.st_mode & 07777) != mode) (void)fchmod(fd, mode);
}

}  // namespace

// A replaced file keeps its permission bits (not the set-user-ID, set-group-
// ID and sticky bits, which were given to the old content), and its owner
// and group where the process may set them; a new one is made as an
// ordinary new file. Unnamed where the file system allows it and it can be
// named later, so that even a SIGKILL leaves nothing behind. Returns 0, or
// the error that kept the temporary from being made.
int Output::open_temporary(const struct stat* old) {
  mode_t mode = old ? (old->st_mode & 0777) : new_file_mode();
  int fd = -1;
  // Asked first: the look at /proc sets errno of its own when it is not
  // mounted, and the named temporary must still be tried then.
  bool unnamed = can_name_unnamed();
  errno = EOPNOTSUPP;
  if (unnamed)
    fd = ::openat(dirfd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd >= 0) {
    mode_ = Mode::kUnnamed;
  } else if (no_unnamed_files(errno)) {
    mode_ = Mode::kNamed;
    fd = open_named(mode);
  }
  if (fd < 0) return errno;
  set_mode_and_owner(fd, mode, old);
  fd_ = fd;
  buf_.attach(fd, false);
  return 0;
}

int Output::open_named(mode_t mode) {
  SignalsHeld held;
  for (int i = 0; i < kTemporaryTries; ++i) {
    temp_ = temporary_name(name_);
    int fd = ::openat(dirfd(), temp_.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      mode & 0600);
    if (fd >= 0) {
      mark_for_removal(dirfd(), temp_.c_str());
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// No temporary may be made beside the file, so the file itself is written,
// but only at commit(), once the cycle has all of its content: a failure
// before that leaves it as it was. A file made here is removed by a failure.
void Output::open_held(int fd) {
  mode_ = Mode::kHeld;
  if (fd < 0) {
    SignalsHeld held;
    fd = ::openat(
        dirfd(), name_.c_str(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) fail_open(path_, errno);
    mark_for_removal(dirfd(), name_.c_str());
    marked_ = true;
  }
  fd_ = fd;
  buf_.attach(fd, true);
}

// An unnamed temporary stays open until commit() names it.
void Output::close() {
  if (mode_ == Mode::kHeld) return;
  bool ok = buf_.flush_all();
  if (mode_ != Mode::kUnnamed) {
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
  }
  if (!ok) not_written(path_);
}

// A name is made for the unnamed temporary only now, with the signals held,
// so that it exists only until the rename.
void Output::name_unnamed() {
  std::string from = proc_fd_path(fd_);
  for (int i = 0; i < kTemporaryTries; ++i) {
    temp_ = temporary_name(name_);
    if (linkat(AT_FDCWD, from.c_str(), dirfd(), temp_.c_str(),
               AT_SYMLINK_FOLLOW) == 0) {
      mark_for_removal(dirfd(), temp_.c_str());
      bool closed = ::close(fd_) == 0;
      fd_ = -1;
      if (!closed) not_written(path_);
      return;
    }
    if (errno != EEXIST) break;
  }
  not_written(path_);
}

// The name still holds the file that was opened, or holds none when there
// was none.
bool Output::still_in_place() const {
  if (!old_) return true;
  struct stat st {};
  return fstatat(dirfd(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode) && FileId{st.st_dev, st.st_ino} == *old_;
}

// A new output's unnamed temporary is given the output's name itself, so
// that no moment holds a second name for a SIGKILL to leave behind; an old
// one can only be replaced through a second name and a rename. Whoever made
// the name meanwhile sees it replaced, as by a rename.
bool Output::link_as_new() {
  if (linkat(AT_FDCWD, proc_fd_path(fd_).c_str(), dirfd(), name_.c_str(),
             AT_SYMLINK_FOLLOW) != 0)
    return false;
  bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!closed) {
    (void)unlinkat(dirfd(), name_.c_str(), 0);
    not_written(path_);
  }
  return true;
}

void Output::commit() {
  if (mode_ == Mode::kHeld) write_held();
  if (mode_ != Mode::kUnnamed && mode_ != Mode::kNamed) return;
  SignalsHeld held;
  if (!still_in_place()) not_written(path_);
  if (mode_ == Mode::kUnnamed && !old_ && link_as_new()) return;
  if (mode_ == Mode::kUnnamed) name_unnamed();
  if (renameat(dirfd(), temp_.c_str(), dirfd(), name_.c_str()) != 0)
    not_written(path_);
  unmark_for_removal(dirfd(), temp_.c_str());
}

namespace {

// Room for the first `size` bytes of the file, taken before any byte of its
// old content is overwritten, so that a full disk fails the write while the
// old content is still whole. Where the file system cannot reserve beyond
// the end, the C library's way grows the file with zeros, which a failure
// cuts off again.
bool reserve(int fd, off_t size) {
  if (size == 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0)
    return true;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  if (posix_fallocate(fd, 0, size) == 0) return true;
  (void)ftruncate(fd, st.st_size);
  return false;
}

}  // namespace

// The old content is overwritten from the start and the rest cut off, with
// the signals held, so that only a SIGKILL, a crash or a failing device can
// leave the file part old and part new. Once overwriting starts, the file
// is this run's to remove should the write fail (which a directory that may
// not be written to does not allow).
void Output::write_held() {
  SignalsHeld held;
  auto size = static_cast<off_t>(buf_.held_size());
  bool ok = reserve(fd_, size);
  if (ok) {
    if (!marked_) mark_for_removal(dirfd(), name_.c_str());
    ok = buf_.write_held() && ftruncate(fd_, size) == 0;
  }
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  if (!ok) not_written(path_);
  unmark_for_removal(dirfd(), name_.c_str());
}

OutStream open_ostream(const std::string& fname, const Output* sibling) {
  auto strm = std::make_unique<Output>(fname, sibling);
  trace("open_ostream> " + fname + "\n");
  return strm;
}
