// File names and streams: the names an argument gives, opening, reading and
// closing files with their trace lines and failures, and the outputs, which
// replace their old content only whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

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
// plainly tarvex's should a SIGKILL leave it behind. The name is cut so that
// the suffix still fits in a directory entry.
std::string temporary_for(const std::string& target) {
  std::filesystem::path t(target);
  std::string name = t.filename().string().substr(0, 200);
  return (t.parent_path() / ("." + name + ".tarvex-XXXXXX")).string();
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

}  // namespace

// Read straight into the string, so that no buffer on the stack takes a
// stack that may be small. A regular file is read in one piece into a string
// of its size; asking for one byte more finds its end in the same call. A
// file that grows meanwhile, or one of unknown size, is read in pieces that
// double.
bool read_whole(std::FILE* strm, std::string& text) {
  constexpr std::size_t kFirstPiece = 65536;
  std::size_t used = text.size();
  std::size_t left = size_left(strm);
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

InStream open_readable(const std::string& path, int& err) {
  errno = 0;
  InStream strm(std::fopen(path.c_str(), "r"));
  err = errno;
  if (!strm) return strm;
  struct stat st {};
  if (fstat(fileno(strm.get()), &st) == 0 && S_ISDIR(st.st_mode)) {
    err = EISDIR;
    strm.reset();
  }
  return strm;
}

InStream open_istream(const std::string& fname) {
  int err = 0;
  InStream strm = open_readable(fname, err);
  if (!strm) fail_open(fname, err);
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

std::optional<FileId> file_id(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

std::optional<FileStamp> file_stamp(std::FILE* strm) {
  struct stat st {};
  if (fstat(fileno(strm), &st) != 0) return std::nullopt;
  return FileStamp{{st.st_dev, st.st_ino}, st.st_size, st.st_mtim};
}

std::optional<FileId> file_id(std::FILE* strm) {
  std::optional<FileStamp> stamp = file_stamp(strm);
  if (!stamp) return std::nullopt;
  return stamp->id;
}

// 40 links, as the kernel follows at most; a longer chain fails to open.
std::string final_target(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path p(path);
  std::error_code ec;
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec));
       ++hops) {
    fs::path to = fs::read_symlink(p, ec);
    if (ec) break;
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  return p.string();
}

FdBuf::FdBuf() : buf_(new char[kBufSize]) { reset_area(); }

void FdBuf::attach(int fd, bool hold) {
  fd_ = fd;
  hold_ = hold;
}

void FdBuf::reset_area() { setp(buf_.get(), buf_.get() + kBufSize); }

void FdBuf::write_out(const char* p, std::size_t n) {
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

FdBuf::int_type FdBuf::overflow(int_type ch) {
  write_out(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  reset_area();
  if (!traits_type::eq_int_type(ch, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
  }
  return traits_type::not_eof(ch);
}

// A text longer than the buffer goes out at once instead of in pieces.
std::streamsize FdBuf::xsputn(const char* s, std::streamsize n) {
  auto len = static_cast<std::size_t>(n);
  if (len > static_cast<std::size_t>(epptr() - pptr())) {
    write_out(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    reset_area();
    if (len >= kBufSize) {
      write_out(s, len);
      return n;
    }
  }
  std::memcpy(pptr(), s, len);
  pbump(static_cast<int>(len));
  return n;
}

bool FdBuf::flush_all() {
  write_out(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  reset_area();
  return !failed_;
}

bool FdBuf::write_held() {
  flush_all();
  hold_ = false;
  write_out(held_.data(), held_.size());
  std::string().swap(held_);
  return !failed_;
}

// Opened as an open for writing would open it, without truncating it: the
// same failures give the same messages at the same point, and only then is
// the temporary made.
Output::Output(std::string path) : path_(std::move(path)), strm_(&buf_) {
  errno = 0;
  int fd = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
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
  target_ = final_target(path_);
  int err = open_temporary(fd >= 0 ? &st : nullptr);
  if (err == 0) {
    if (fd >= 0) ::close(fd);
    return;
  }
  // The directory the output would be made in is missing.
  if (fd < 0 && err == ENOENT) fail_open(path_, ENOENT);
  open_held(fd);
}

Output::~Output() {
  if (fd_ >= 0) ::close(fd_);
}

// A replaced file keeps its permission bits, and its owner and group where
// the process may set them; a new one is made as an ordinary new file.
// Returns 0, or the error that kept the temporary from being made.
int Output::open_temporary(const struct stat* old) {
  temp_ = temporary_for(target_);
  SignalsHeld held;
  int fd = mkstemp(temp_.data());
  if (fd < 0) return errno;
  mark_for_removal(temp_.c_str());
  if (old) {
    (void)!fchown(fd, old->st_uid, old->st_gid);
    (void)fchmod(fd, old->st_mode & 07777);
  } else {
    (void)fchmod(fd, new_file_mode());
  }
  fd_ = fd;
  buf_.attach(fd, false);
  return 0;
}

// No temporary can be made beside the file, so the file itself is written,
// but only at commit(), once the cycle has all of its content: a failure
// before that leaves it as it was. A file made here is removed by a failure.
void Output::open_held(int fd) {
  mode_ = Mode::kHeld;
  if (fd < 0) {
    SignalsHeld held;
    fd = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0666);
    if (fd < 0) fail_open(path_, errno);
    mark_for_removal(target_.c_str());
    marked_ = true;
  }
  fd_ = fd;
  buf_.attach(fd, true);
}

void Output::close() {
  if (mode_ == Mode::kHeld) return;
  bool ok = buf_.flush_all();
  // Synced, so that even after a power loss the rename never puts an empty
  // or partial file in the output's place.
  if (mode_ == Mode::kTemporary) ok = fsync(fd_) == 0 && ok;
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  if (!ok) not_written(path_);
}

void Output::commit() {
  if (mode_ == Mode::kHeld) write_held();
  if (mode_ != Mode::kTemporary) return;
  SignalsHeld held;
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) not_written(path_);
  unmark_for_removal(temp_.c_str());
}

// Once truncated, the file is this run's to remove should the write fail.
void Output::write_held() {
  if (!marked_) mark_for_removal(target_.c_str());
  bool ok = ftruncate(fd_, 0) == 0 && buf_.write_held();
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  if (!ok) not_written(path_);
  unmark_for_removal(target_.c_str());
}

OutStream open_ostream(const std::string& fname) {
  auto strm = std::make_unique<Output>(fname);
  trace("open_ostream> " + fname + "\n");
  return strm;
}
