// The platform layer on POSIX systems (platform.h): paths of '/', identity
// by device and inode, outputs replaced through an unnamed or hidden
// temporary in a directory held open, and the terminating signals. Only
// POSIX is called here; what Linux has beyond it is in linux.cc, and what
// some systems lack of POSIX in posix_gaps.cc.
#include "posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "output.h"

// Paths.

bool is_separator(char c) { return c == '/'; }

std::size_t root_size(std::string_view path) {
  return !path.empty() && path[0] == '/' ? 1 : 0;
}

const std::string& default_registry() {
  static const std::string dir = "/etc";
  return dir;
}

namespace {

// The text of the link `name` in the directory `dir` is, or nothing when it
// is no link.
std::optional<std::string> link_text_at(int dir, const char* name) {
  std::string to(128, '\0');
  for (;;) {
    ssize_t n = readlinkat(dir, name, &to[0], to.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < to.size()) {
      to.resize(static_cast<std::size_t>(n));
      return to;
    }
    to.resize(to.size() * 2);
  }
}

// The kernel's rule for links in world-writable sticky directories (such as
// /tmp), applied whether or not the system enforces it: there, only a link
// of the directory's owner or of the process's own is followed, so that
// another user's link cannot point a run at a file of the process's.
bool may_follow(const struct stat& dir, const struct stat& link) {
  bool open_to_all = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
  return !open_to_all || link.st_uid == dir.st_uid ||
         link.st_uid == geteuid();
}

bool may_follow(const std::string& path) {
  std::string dir = dir_part(path);
  struct stat in {};
  struct stat link {};
  return stat(dir.empty() ? "." : dir.c_str(), &in) == 0 &&
         lstat(path.c_str(), &link) == 0 && may_follow(in, link);
}

bool may_follow_at(int dir, const char* name) {
  struct stat in {};
  struct stat link {};
  return fstat(dir, &in) == 0 &&
         fstatat(dir, name, &link, AT_SYMLINK_NOFOLLOW) == 0 &&
         may_follow(in, link);
}

// As many links as the kernel follows in one path; a longer chain fails.
constexpr int MAX_LINKS = 40;

// Directories are opened only to find names in them, never followed.
int dir_flags() {
  static const int flags =
      directory_access() | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  return flags;
}

// A descriptor closed when it goes, errno kept.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(-1); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    int err = errno;
    if (fd_ >= 0) ::close(fd_);
    errno = err;
    fd_ = fd;
  }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The components of `path` pushed so that the first is taken last off the
// back.
void push_components(std::vector<std::string>& todo, std::string_view path) {
  std::vector<std::string> parts;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view()
                                           : path.substr(slash + 1);
    if (!part.empty() && part != ".") parts.emplace_back(part);
  }
  todo.insert(todo.end(), parts.rbegin(), parts.rend());
}

// Opens the directory `path` names, from the directory `at` when it is
// relative, one component at a time and each without following a link, so
// that every link on the way, not only the last, is held to the rule for
// sticky directories. A link that may be followed is followed as the kernel
// follows it: its text in its place, from the root when that is absolute,
// and a ".." after it is the parent of the directory it led to. -1 and
// errno on failure: ELOOP for a link that may not be followed, or for more
// than MAX_LINKS links, counted in `hops`.
int open_directory(int at, const std::string& path, int& hops) {
  std::vector<std::string> todo;
  push_components(todo, path);
  Fd cur(::openat(at, root_size(path) != 0 ? "/" : ".", dir_flags()));
  while (cur.get() >= 0 && !todo.empty()) {
    std::string name = std::move(todo.back());
    todo.pop_back();
    int next = ::openat(cur.get(), name.c_str(), dir_flags());
    if (next >= 0) {
      cur.reset(next);
      continue;
    }
    // A link opened without following is refused as no directory or as a
    // link, as the system has it.
    int err = errno;
    std::optional<std::string> to;
    if (err == ENOTDIR || err == ELOOP) to = link_text_at(cur.get(), name.c_str());
    if (!to) {
      errno = err;
      return -1;
    }
    if (++hops > MAX_LINKS || !may_follow_at(cur.get(), name.c_str())) {
      errno = ELOOP;
      return -1;
    }
    push_components(todo, *to);
    if (root_size(*to) != 0) cur.reset(::open("/", dir_flags()));
  }
  return cur.release();
}

}  // namespace

// The chain ends at a link the kernel would not follow, which the open
// without following then refuses.
std::string final_target(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < MAX_LINKS; ++hops) {
    std::optional<std::string> to = link_text_at(AT_FDCWD, p.c_str());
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

namespace {

// The working directory, or "" when it cannot be had.
std::string working_dir() {
  std::string dir(256, '\0');
  while (getcwd(&dir[0], dir.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    dir.resize(dir.size() * 2);
  }
  dir.resize(std::strlen(dir.c_str()));
  return dir;
}

// An absolute path spelled without empty components, "." and "..".
std::string lexically_normal(const std::string& path) {
  std::vector<std::string_view> parts;
  std::string_view rest(path);
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view()
                                           : rest.substr(slash + 1);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
  }
  std::string normal;
  for (std::string_view part : parts) normal.append("/").append(part);
  return normal.empty() ? "/" : normal;
}

}  // namespace

// Absolute and without "." and "..".
std::string normal_target(const std::string& path) {
  std::string p = final_target(path);
  if (p.empty() || p[0] != '/') p = working_dir() + "/" + p;
  std::string dir = dir_part(p);
  std::string rest = name_part(p);
  for (;;) {
    std::unique_ptr<char, decltype(&std::free)> real(
        realpath(dir.c_str(), nullptr), &std::free);
    if (real) return lexically_normal(real.get() + ("/" + rest));
    if (dir.empty() || dir == "/") return lexically_normal(p);
    rest.insert(0, name_part(dir).append("/"));
    dir = dir_part(dir);
  }
}

// Files.

namespace {

FileStamp stamp_of(const struct stat& st) {
  struct timespec modified = modified_time(st);
  return FileStamp{{static_cast<std::uint64_t>(st.st_dev),
                    static_cast<std::uint64_t>(st.st_ino)},
                   st.st_size,
                   modified.tv_sec,
                   modified.tv_nsec};
}

FileId id_of(const struct stat& st) {
  return FileId{static_cast<std::uint64_t>(st.st_dev),
                static_cast<std::uint64_t>(st.st_ino)};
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

// A directory that may not be written to: the only failure to make a
// temporary after which the output is written in place instead.
bool is_unwritable(int err) {
  return err == EACCES || err == EPERM || err == EROFS;
}

}  // namespace

std::size_t size_left(std::FILE* strm) {
  struct stat st {};
  if (fstat(fileno(strm), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  long pos = std::ftell(strm);
  if (pos < 0 || st.st_size <= pos) return 0;
  return static_cast<std::size_t>(st.st_size - pos);
}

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

std::optional<FileId> file_id(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

std::uint64_t temporary_seed() {
  struct timespec now {};
  (void)clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint64_t>(now.tv_nsec) ^
         (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
         (static_cast<std::uint64_t>(getpid()) << 40);
}

// The outputs.

namespace {

// The file the links end at is opened without following a link; the
// temporary is unnamed where the file system allows it. The directory is
// held open, so that a directory swapped meanwhile redirects nothing; the
// two outputs of a cycle in one directory hold it open once.
class PosixOutput final : public Output::Impl {
 public:
  explicit PosixOutput(std::string path) : Impl(std::move(path)) {}
  ~PosixOutput() override;
  bool open(const PosixOutput* sibling, OutputFailure& failed);
  bool close(OutputFailure& failed) override;
  bool prepare(bool keep_old, OutputFailure& failed) override;
  bool commit(OutputFailure& failed) override;
  bool restore() override;
  void forget_old() override;
  std::optional<std::string> old_content() const override;

 private:
  enum class Mode { kUnnamed, kNamed, kStreamed, kInPlace };
  struct Dir;
  int dirfd() const;
  bool open_old(const PosixOutput* sibling, int& fd, OutputFailure& failed);
  int open_temporary(const struct stat* old);
  int open_named(mode_t mode);
  bool open_in_place(int fd, OutputFailure& failed);
  bool name_unnamed(OutputFailure& failed);
  std::optional<bool> link_as_new(OutputFailure& failed);
  bool still_in_place() const;
  bool write_in_place(OutputFailure& failed);
  void mark(const std::string& name);
  void unmark();

  std::string name_;  // the last component of the final target, in dir_
  std::string temp_;  // the temporary's name in dir_, once it has one
  std::string backup_;  // a second name of the old content in dir_, if any
  std::optional<FileId> new_;  // the file commit() put in place
  Mode mode_ = Mode::kUnnamed;
  std::shared_ptr<const Dir> base_;  // the directory the path spells
  std::shared_ptr<const Dir> dir_;   // the one its links end in
  int fd_ = -1;
  // The name in dir_ that a failure removes: the temporary's, or the
  // output's own once it is written in place.
  const std::string* marked_ = nullptr;
};

// A directory outputs are made in, held open so that a directory swapped
// meanwhile redirects nothing.
struct PosixOutput::Dir {
  Dir(std::string p, int f) : path(std::move(p)), fd(f) {}
  ~Dir() { ::close(fd); }
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  const std::string path;  // as a path or a link's text spells it
  const int fd;
};

}  // namespace

// The file the links end at is opened without following a link, so that the
// file checked here is the file commit() replaces. It is opened as an open
// for writing would open it, without truncating it: the same failures give
// the same messages at the same point, and only then is the temporary made.
std::unique_ptr<Output::Impl> open_output(std::string path,
                                          const Output::Impl* sibling,
                                          OutputFailure& failed) {
  auto out = std::make_unique<PosixOutput>(std::move(path));
  if (!out->open(static_cast<const PosixOutput*>(sibling), failed))
    return nullptr;
  return out;
}

bool PosixOutput::open(const PosixOutput* sibling, OutputFailure& failed) {
  int fd = -1;
  if (!open_old(sibling, fd, failed)) return false;
  if (fd < 0 && errno != ENOENT) return failed_to_open(failed, errno);
  Fd old(fd);
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) != 0) return failed_to_open(failed, errno);
  if (fd >= 0 && !S_ISREG(st.st_mode)) {
    // A device or FIFO has no old content to keep, and is not ours to
    // replace.
    mode_ = Mode::kStreamed;
    streamed_ = true;
    fd_ = old.release();
    buf_.attach(fd_, false);
    return true;
  }
  if (fd >= 0) old_ = id_of(st);
  int err = open_temporary(fd >= 0 ? &st : nullptr);
  if (err == 0) return true;
  if (is_unwritable(err)) return open_in_place(old.release(), failed);
  // Writing in place after any other failure (a full disk, no inodes) would
  // lose the old content to the next failure.
  return failed_to_write(failed, err);
}

int PosixOutput::dirfd() const { return dir_->fd; }

// Opens the name the path ends in without following it, in its directory
// opened as the path spells it (the sibling's, when that is the same, as for
// the two outputs of a cycle); then, while the name is a link that may be
// followed, the name its text ends in, in the directory that text leads to.
// `fd` -1 and errno ELOOP when the name is a link that may not be followed
// or one too many; ENOENT when there is no file. False when a directory on
// the way cannot be opened.
bool PosixOutput::open_old(const PosixOutput* sibling, int& fd,
                           OutputFailure& failed) {
  std::string dir = dir_part(path_);
  name_ = name_part(path_);
  int hops = 0;
  if (sibling && sibling->base_->path == dir) {
    base_ = sibling->base_;
  } else {
    int dir_fd = open_directory(AT_FDCWD, dir, hops);
    if (dir_fd < 0) return failed_to_open(failed, errno);
    base_ = std::make_shared<const Dir>(std::move(dir), dir_fd);
  }
  dir_ = base_;
  for (;;) {
    fd = -1;
    if (name_.empty()) {
      errno = EISDIR;
      return true;
    }
    fd = ::openat(dirfd(), name_.c_str(),
                  O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != ELOOP) return true;
    std::optional<std::string> to = link_text_at(dirfd(), name_.c_str());
    if (!to || ++hops > MAX_LINKS || !may_follow_at(dirfd(), name_.c_str())) {
      errno = ELOOP;
      return true;
    }
    std::string to_dir = dir_part(*to);
    int to_fd = open_directory(dirfd(), to_dir, hops);
    if (to_fd < 0) return failed_to_open(failed, errno);
    dir_ = std::make_shared<const Dir>(std::move(to_dir), to_fd);
    name_ = name_part(*to);
  }
}

// What is left unfinished goes with the output, as with the run.
PosixOutput::~PosixOutput() {
  if (fd_ >= 0) ::close(fd_);
  if (!marked_) return;
  SignalsHeld held;
  (void)unlinkat(dirfd(), marked_->c_str(), 0);
  unmark();
}

void PosixOutput::mark(const std::string& name) {
  mark_for_removal(dirfd(), name.c_str());
  marked_ = &name;
}

void PosixOutput::unmark() {
  if (marked_) unmark_for_removal(dirfd(), marked_->c_str());
  marked_ = nullptr;
}

namespace {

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
int PosixOutput::open_temporary(const struct stat* old) {
  mode_t mode = old ? (old->st_mode & 0777) : new_file_mode();
  int fd = open_unnamed(dirfd(), mode);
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

int PosixOutput::open_named(mode_t mode) {
  SignalsHeld held;
  for (int i = 0; i < TEMPORARY_TRIES; ++i) {
    temp_ = temporary_name(name_);
    int fd = ::openat(dirfd(), temp_.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      mode & 0600);
    if (fd >= 0) {
      mark(temp_);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// No temporary may be made beside the file, so the file itself is written,
// but only at commit(), once the cycle has all of its content: a failure
// before that leaves it as it was. A file made here is removed by a failure.
bool PosixOutput::open_in_place(int fd, OutputFailure& failed) {
  mode_ = Mode::kInPlace;
  in_place_ = true;
  if (fd < 0) {
    SignalsHeld held;
    fd = ::openat(
        dirfd(), name_.c_str(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return failed_to_open(failed, errno);
    mark(name_);
  }
  fd_ = fd;
  buf_.attach(fd, true);
  return true;
}

// An unnamed temporary stays open until commit() names it.
bool PosixOutput::close(OutputFailure& failed) {
  if (mode_ == Mode::kInPlace) return true;
  bool ok = buf_.flush_all();
  int err = buf_.error();
  if (mode_ != Mode::kUnnamed) {
    if (::close(fd_) != 0 && ok) {
      ok = false;
      err = errno;
    }
    fd_ = -1;
  }
  return ok || failed_to_write(failed, err);
}

// A name is made for the unnamed temporary only now, with the signals held,
// so that it exists only until the rename.
bool PosixOutput::name_unnamed(OutputFailure& failed) {
  for (int i = 0; i < TEMPORARY_TRIES; ++i) {
    temp_ = temporary_name(name_);
    if (link_unnamed(fd_, dirfd(), temp_.c_str())) {
      mark(temp_);
      bool closed = ::close(fd_) == 0;
      int err = errno;
      fd_ = -1;
      return closed || failed_to_write(failed, err);
    }
    if (errno != EEXIST) break;
  }
  return failed_to_write(failed, errno);
}

// The name still holds the file that was opened, or holds none when there
// was none.
bool PosixOutput::still_in_place() const {
  if (!old_) return true;
  struct stat st {};
  return fstatat(dirfd(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode) && id_of(st) == *old_;
}

// A new output's unnamed temporary is given the output's name itself, so
// that no moment holds a second name for a SIGKILL to leave behind; an old
// one can only be replaced through a second name and a rename. Whoever made
// the name meanwhile sees it replaced, as by a rename. Nothing when no link
// was made; otherwise whether the output is in place.
std::optional<bool> PosixOutput::link_as_new(OutputFailure& failed) {
  if (!link_unnamed(fd_, dirfd(), name_.c_str())) return std::nullopt;
  bool closed = ::close(fd_) == 0;
  int err = errno;
  fd_ = -1;
  if (closed) return true;
  (void)unlinkat(dirfd(), name_.c_str(), 0);
  return failed_to_write(failed, err);
}

// A file found in the output's place that is not the one opened fails the
// step with no errno value: no call failed. The temporary that is to
// replace an old file is named here, so that its commit is one rename.
bool PosixOutput::prepare(bool keep_old, OutputFailure& failed) {
  if (mode_ == Mode::kInPlace) unchanged_ = same_as_old();
  if (mode_ != Mode::kUnnamed && mode_ != Mode::kNamed) return true;
  SignalsHeld held;
  if (!still_in_place()) return failed_to_write(failed, 0);
  if (!old_) return true;
  if (same_as_old()) {
    // The temporary goes at once.
    unchanged_ = true;
    if (mode_ == Mode::kNamed) {
      (void)unlinkat(dirfd(), temp_.c_str(), 0);
      unmark();
    } else {
      ::close(fd_);
      fd_ = -1;
    }
    return true;
  }
  if (mode_ == Mode::kUnnamed) {
    if (!name_unnamed(failed)) return false;
    mode_ = Mode::kNamed;
  }
  if (!keep_old) return true;
  // Without a hard link (a file system that has none) the old content
  // cannot come back, and the pair is replaced as the outputs are alone.
  for (int i = 0; i < TEMPORARY_TRIES; ++i) {
    std::string backup = temporary_name(name_);
    if (linkat(dirfd(), name_.c_str(), dirfd(), backup.c_str(), 0) == 0) {
      backup_ = std::move(backup);
      break;
    }
    if (errno != EEXIST) break;
  }
  return true;
}

bool PosixOutput::commit(OutputFailure& failed) {
  if (mode_ == Mode::kInPlace) return write_in_place(failed);
  if (mode_ != Mode::kUnnamed && mode_ != Mode::kNamed) return true;
  SignalsHeld held;
  if (!still_in_place()) return failed_to_write(failed, 0);
  std::optional<bool> linked;
  if (mode_ == Mode::kUnnamed && !old_) linked = link_as_new(failed);
  if (linked && !*linked) return false;
  if (!linked) {
    if (mode_ == Mode::kUnnamed && !name_unnamed(failed)) return false;
    if (renameat(dirfd(), temp_.c_str(), dirfd(), name_.c_str()) != 0)
      return failed_to_write(failed, errno);
    unmark();
  }
  struct stat st {};
  if (fstatat(dirfd(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    new_ = id_of(st);
  return true;
}

// Only the file this output put in place is taken away again: one put there
// since by another stays.
bool PosixOutput::restore() {
  struct stat st {};
  if (!new_ || fstatat(dirfd(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !(id_of(st) == *new_))
    return false;
  if (!old_) return unlinkat(dirfd(), name_.c_str(), 0) == 0;
  if (backup_.empty() ||
      renameat(dirfd(), backup_.c_str(), dirfd(), name_.c_str()) != 0)
    return false;
  backup_.clear();
  return true;
}

std::optional<std::string> PosixOutput::old_content() const {
  Fd fd(::openat(dirfd(), name_.c_str(),
                 O_RDONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      !(id_of(st) == *old_))
    return std::nullopt;
  std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == text.size()) text.resize(text.size() * 2);
    ssize_t n = ::read(fd.get(), &text[used], text.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  text.resize(used);
  return text;
}

void PosixOutput::forget_old() {
  if (!backup_.empty()) (void)unlinkat(dirfd(), backup_.c_str(), 0);
  backup_.clear();
}

namespace {

// Room for the first `size` bytes of the file, taken before any byte of its
// old content is overwritten, so that a full disk fails the write while the
// old content is still whole. Where the file system cannot reserve beyond
// the end, the file grows with zeros, which a failure cuts off again.
bool reserve(int fd, off_t size) {
  if (size == 0 || reserve_keeping_size(fd, size)) return true;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  if (allocate(fd, size)) return true;
  // The write has failed either way; should the cut back fail too, zeros
  // stay past the old end.
  int err = errno;
  (void)!ftruncate(fd, st.st_size);
  errno = err;
  return false;
}

}  // namespace

// The old content is overwritten from the start and the rest cut off, with
// the signals held, so that only a SIGKILL, a crash or a failing device can
// leave the file part old and part new. Once overwriting starts, the file
// is this run's to remove should the write fail (which a directory that may
// not be written to does not allow).
bool PosixOutput::write_in_place(OutputFailure& failed) {
  SignalsHeld held;
  auto size = static_cast<off_t>(buf_.kept_size());
  bool ok = reserve(fd_, size);
  int err = errno;
  if (ok) {
    if (!marked_) mark(name_);
    ok = buf_.write_kept();
    err = buf_.error();
    if (ok && ftruncate(fd_, size) != 0) {
      ok = false;
      err = errno;
    }
  }
  if (::close(fd_) != 0 && ok) {
    ok = false;
    err = errno;
  }
  fd_ = -1;
  if (!ok) return failed_to_write(failed, err);
  unmark();
  return true;
}

// The terminating signals.

namespace {

const int TERMINATING[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Read by the signal handler, so only changed while the signals are held.
struct Marked {
  int dir;
  const char* name;
};
volatile Marked marked[2] = {{-1, nullptr}, {-1, nullptr}};

sigset_t terminating_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : TERMINATING) sigaddset(&set, sig);
  return set;
}

// Holds nest (a commit holds the signals while it marks and unmarks its
// temporary); the count is the handler's to read.
volatile sig_atomic_t holds = 0;
// A signal that came while held, to be acted on when the hold ends.
volatile sig_atomic_t held_signal = 0;

// The build tool is to see the signal it sent, so the default action ends
// the process once the files are gone. Async-signal-safe.
void end_by_signal(int sig) {
  remove_marked();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  (void)sigaction(sig, &dfl, nullptr);
  sigset_t self;
  sigemptyset(&self);
  sigaddset(&self, sig);
  (void)sigprocmask(SIG_UNBLOCK, &self, nullptr);
  (void)raise(sig);
}

// While held, the signal is only noted: the hold itself costs no system
// call, where a change of the signal mask would cost two.
extern "C" void on_terminating(int sig) {
  if (holds > 0) {
    held_signal = sig;
    return;
  }
  end_by_signal(sig);
}

// With a descriptor of 0 to 2 closed, the next file opened would take its
// number, and the trace would go into an output.
void open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (open("/dev/null", O_RDWR) != fd) _exit(1);
  }
}

// A signal ignored at the start stays ignored, as nohup and background jobs
// of a shell expect.
void catch_terminating() {
  struct sigaction act {};
  act.sa_handler = on_terminating;
  act.sa_mask = terminating_set();
  for (int sig : TERMINATING) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
      (void)sigaction(sig, &act, nullptr);
  }
}

}  // namespace

NativeFile standard_file(int fd) { return fd; }

// Plain writes, each trace line in one: a stream's buffer would cost more
// per piece than the piece itself. A write that takes nothing fails as a
// full device does.
bool write_all(NativeFile file, const char* p, std::size_t n) {
  auto fd = static_cast<int>(file);
  while (n > 0) {
    ssize_t done = ::write(fd, p, n);
    if (done < 0 && errno == EINTR) continue;
    if (done == 0) errno = ENOSPC;
    if (done <= 0) return false;
    p += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

// Async-signal-safe: the paths were prepared before their files existed.
void remove_marked() {
  for (volatile Marked& m : marked)
    if (m.name) (void)unlinkat(m.dir, m.name, 0);
}

// SIGPIPE and SIGXFSZ are ignored, so that a lost reader or an over-size
// file is a failed write.
void start_platform() {
  open_standard_descriptors();
  (void)signal(SIGPIPE, SIG_IGN);
  (void)signal(SIGXFSZ, SIG_IGN);
  catch_terminating();
}

void block_events() {
  sigset_t set = terminating_set();
  (void)sigprocmask(SIG_BLOCK, &set, nullptr);
}

void exit_now(int status) { _exit(status); }

bool standard_output_is_open() { return fcntl(STDOUT_FILENO, F_GETFD) != -1; }

void mark_for_removal(int dir, const char* name) {
  SignalsHeld held;
  for (volatile Marked& m : marked) {
    if (m.name) continue;
    m.dir = dir;
    m.name = name;
    return;
  }
}

void unmark_for_removal(int dir, const char* name) {
  SignalsHeld held;
  for (volatile Marked& m : marked)
    if (m.dir == dir && m.name == name) m.name = nullptr;
}

// The handler sees the count change before anything the hold guards, and
// what the hold guarded done before the count falls back to zero.
SignalsHeld::SignalsHeld() {
  holds = holds + 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

SignalsHeld::~SignalsHeld() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  holds = holds - 1;
  if (holds > 0) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (int sig = held_signal) end_by_signal(sig);
}
