// The platform layer on Windows (platform.h): paths of '\' and '/' with
// drives and UNC shares, identity by volume and file index, outputs
// replaced through a temporary that is deleted on close until just before
// its rename, and the console's events, which come on a thread of their own.
// Paths are in the ANSI code page, as the C run-time hands over the
// arguments; every file is read and written as bytes.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "output.h"

namespace {

std::wstring wide(const std::string& s) {
  if (s.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()),
                              nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  (void)MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()),
                            &w[0], n);
  return w;
}

std::string narrow(const std::wstring& w) {
  if (w.empty()) return std::string();
  int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()),
                              nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  (void)WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()),
                            &s[0], n, nullptr, nullptr);
  return s;
}

// A handle that is closed with its owner.
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (h != INVALID_HANDLE_VALUE) (void)CloseHandle(h);
    h = handle;
  }
  HANDLE release() {
    HANDLE out = h;
    h = INVALID_HANDLE_VALUE;
    return out;
  }
  bool ok() const { return h != INVALID_HANDLE_VALUE; }
};

constexpr DWORD SHARE_ALL =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opened only to be looked at: no access asked for conflicts with how
// others hold the file open. A directory opens too.
HANDLE open_to_look(const std::wstring& path, DWORD flags = 0) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags,
                     nullptr);
}

FileId id_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileId{
      info.dwVolumeSerialNumber,
      (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

std::optional<BY_HANDLE_FILE_INFORMATION> info_of(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return std::nullopt;
  return info;
}

bool is_dir(const BY_HANDLE_FILE_INFORMATION& info) {
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The errno value the C library gives for a Windows error, as far as the
// messages tell them apart.
int errno_of(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EACCES;
  }
}

// Windows says a file is missing where POSIX says more: a component too
// long for any file system (NTFS takes 255 characters, as most POSIX ones
// do), or a path that goes on through a file. Said as POSIX says it, so
// that the messages are the same.
int missing_errno(const std::string& path) {
  std::size_t run = 0;
  for (char c : path) {
    run = is_separator(c) ? 0 : run + 1;
    if (run > 255) return ENAMETOOLONG;
  }
  for (std::string dir = dir_part(path); !dir.empty() && dir != path;) {
    DWORD attributes = GetFileAttributesW(wide(dir).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
      return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ENOENT : ENOTDIR;
    std::string up = dir_part(dir);
    if (up == dir) break;
    dir = std::move(up);
  }
  return ENOENT;
}

// The path the system resolved the handle's links and junctions to, in
// the form a path is given ("C:\..." or "\\server\share\...").
std::optional<std::wstring> final_path(HANDLE h) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetFinalPathNameByHandleW(
        h, &path[0], static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    if (n == 0) return std::nullopt;
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(n + 1);
  }
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\" + path.substr(7);
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path.substr(4);
  return path;
}

}  // namespace

// Paths.

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::size_t root_size(std::string_view path) {
  auto sep = [&](std::size_t i) {
    return i < path.size() && is_separator(path[i]);
  };
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') ||
       (path[0] >= 'a' && path[0] <= 'z')))
    return sep(2) ? 3 : 2;
  if (sep(0) && sep(1)) {
    // \\server\share\: the server and the share are the root.
    std::size_t i = 2;
    for (int part = 0; part < 2; ++part) {
      while (i < path.size() && !is_separator(path[i])) ++i;
      if (i < path.size()) ++i;
    }
    return i;
  }
  return sep(0) ? 1 : 0;
}

std::string final_target(const std::string& path) {
  Handle h(open_to_look(wide(path)));
  if (!h.ok()) return path;
  std::optional<std::wstring> final = final_path(h.h);
  return final ? narrow(*final) : path;
}

// Absolute, resolved as far as it exists, and in one letter case, as file
// systems on Windows take names whatever their case.
std::string normal_target(const std::string& path) {
  std::wstring given = wide(final_target(path));
  std::wstring dir(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetFullPathNameW(given.c_str(), static_cast<DWORD>(dir.size()),
                               &dir[0], nullptr);
    if (n == 0) dir = given;
    if (n == 0 || n < dir.size()) {
      dir.resize(n == 0 ? dir.size() : n);
      break;
    }
    dir.resize(n + 1);
  }
  // The longest part that exists is resolved; the rest is as written.
  std::wstring rest;
  for (;;) {
    Handle h(open_to_look(dir));
    if (h.ok()) {
      if (std::optional<std::wstring> real = final_path(h.h)) dir = *real;
      break;
    }
    std::string up = narrow(dir);
    std::size_t root = root_size(up);
    std::string name = name_part(up);
    std::size_t start = up.size() - name.size();
    if (start <= root) break;
    rest.insert(0, L"\\" + wide(name));
    dir = wide(up.substr(0, std::max(start - 1, root)));
  }
  std::wstring normal = dir + rest;
  std::replace(normal.begin(), normal.end(), L'/', L'\\');
  (void)CharUpperBuffW(&normal[0], static_cast<DWORD>(normal.size()));
  return narrow(normal);
}

const std::string& default_registry() {
  static const std::string dir = [] {
    std::wstring exe(MAX_PATH, L'\0');
    for (;;) {
      DWORD n =
          GetModuleFileNameW(nullptr, &exe[0], static_cast<DWORD>(exe.size()));
      if (n == 0) return std::string("/etc");
      if (n < exe.size()) {
        exe.resize(n);
        break;
      }
      exe.resize(exe.size() * 2);
    }
    std::string prefix = dir_part(dir_part(narrow(exe)));
    if (prefix.empty() || !is_separator(prefix.back())) prefix += '\\';
    return prefix + "etc";
  }();
  return dir;
}

// Files.

namespace {

// Times of last modification, in the 100 ns steps since 1601 that Windows
// counts.
FileStamp stamp_of(const BY_HANDLE_FILE_INFORMATION& info) {
  std::uint64_t t = (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                    info.ftLastWriteTime.dwLowDateTime;
  std::uint64_t size =
      (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  return FileStamp{id_of(info), static_cast<std::int64_t>(size),
                   static_cast<std::int64_t>(t / 10000000),
                   static_cast<std::int64_t>(t % 10000000 * 100)};
}

// The C run-time hands a stream's handle over as an integer.
HANDLE handle_of(std::FILE* strm) {
  return reinterpret_cast<HANDLE>(  // NOLINT(performance-no-int-to-ptr)
      _get_osfhandle(_fileno(strm)));
}

}  // namespace

std::size_t size_left(std::FILE* strm) {
  HANDLE h = handle_of(strm);
  std::optional<BY_HANDLE_FILE_INFORMATION> info;
  if (GetFileType(h) != FILE_TYPE_DISK || !(info = info_of(h)) || is_dir(*info))
    return 0;
  std::int64_t size = stamp_of(*info).size;
  std::int64_t pos = _ftelli64(strm);
  if (pos < 0 || size <= pos) return 0;
  return static_cast<std::size_t>(size - pos);
}

InStream open_readable(const std::string& path, int& err,
                       std::optional<FileStamp>* stamp) {
  errno = 0;
  InStream strm(_wfopen(wide(path).c_str(), L"rb"));
  err = errno;
  if (!strm) {
    if (err == ENOENT) err = missing_errno(path);
    return strm;
  }
  (void)std::setvbuf(strm.get(), nullptr, _IONBF, 0);
  HANDLE h = handle_of(strm.get());
  std::optional<BY_HANDLE_FILE_INFORMATION> info;
  if (GetFileType(h) == FILE_TYPE_DISK) info = info_of(h);
  if (info && is_dir(*info)) {
    err = EISDIR;
    strm.reset();
  } else if (stamp && info) {
    *stamp = stamp_of(*info);
  }
  return strm;
}

std::optional<FileId> file_id(const std::string& path) {
  Handle h(open_to_look(wide(path)));
  if (!h.ok()) return std::nullopt;
  std::optional<BY_HANDLE_FILE_INFORMATION> info = info_of(h.h);
  if (!info) return std::nullopt;
  return id_of(*info);
}

std::uint64_t temporary_seed() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  LARGE_INTEGER count{};
  (void)QueryPerformanceCounter(&count);
  return ((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime) ^
         static_cast<std::uint64_t>(count.QuadPart) ^
         (std::uint64_t{GetCurrentProcessId()} << 40);
}

// The outputs.

namespace {

// A replace that another process's open handle keeps from happening (a
// virus scanner's or an indexer's, which look at every new file) is tried
// again for this long.
constexpr DWORD REPLACE_TRIES = 40;
constexpr DWORD REPLACE_PAUSE = 50;  // ms

bool is_sharing_violation(DWORD err) {
  return err == ERROR_SHARING_VIOLATION || err == ERROR_ACCESS_DENIED ||
         err == ERROR_LOCK_VIOLATION;
}

// Whether the file goes when its last handle is closed.
bool set_delete_on_close(HANDLE h, bool on) {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = on ? TRUE : FALSE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &info,
                                    sizeof info) != 0;
}

NativeFile native(HANDLE h) { return reinterpret_cast<NativeFile>(h); }

// The errno value of the Windows call that failed last.
int last_errno() { return errno_of(GetLastError()); }

// The temporary is made in the directory of the file the links end at,
// marked to be deleted when its handle closes, which whatever ends the
// process does; the mark is taken off just before MoveFileExW renames it
// over the file.
class WindowsOutput final : public Output::Impl {
 public:
  explicit WindowsOutput(std::string path) : Impl(std::move(path)) {}
  bool open(OutputFailure& failed);
  bool close(OutputFailure& failed) override;
  bool prepare(bool keep_old, OutputFailure& failed) override;
  bool commit(OutputFailure& failed) override;
  bool restore() override;
  void forget_old() override;
  std::optional<std::string> old_content() const override;

 private:
  enum class Mode { kTemporary, kStreamed, kInPlace };
  bool open_temporary(Handle& old, OutputFailure& failed);
  bool open_in_place(Handle& old, OutputFailure& failed);
  bool still_in_place() const;
  bool replace(OutputFailure& failed);
  bool write_in_place(OutputFailure& failed);
  std::optional<FileId> in_place_id() const;

  std::wstring target_;     // the file the links end at, or the path given
  std::wstring temp_;       // the temporary, in the directory of target_
  std::wstring backup_;     // a second name of the old content, if any
  std::optional<FileId> new_;  // the file commit() put in place
  bool writable_ = false;   // whether the old file was opened to write
  Mode mode_ = Mode::kTemporary;
  Handle file_;
};

}  // namespace

std::unique_ptr<Output::Impl> open_output(std::string path,
                                          const Output::Impl*,
                                          OutputFailure& failed) {
  auto out = std::make_unique<WindowsOutput>(std::move(path));
  if (!out->open(failed)) return nullptr;
  return out;
}

// The file is opened as an open for writing opens it, so that the same
// failures give the same messages; one that another process holds open
// without sharing writes is opened only to be looked at, and replaced once
// that process lets it go.
bool WindowsOutput::open(OutputFailure& failed) {
  target_ = wide(path_);
  Handle old(CreateFileW(target_.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD err = old.ok() ? 0 : GetLastError();
  writable_ = old.ok();
  if (err == ERROR_SHARING_VIOLATION) {
    old.reset(open_to_look(target_));
    err = old.ok() ? 0 : GetLastError();
  }
  if (!old.ok() && err != ERROR_FILE_NOT_FOUND) {
    int e = errno_of(err);
    return failed_to_open(failed, e == ENOENT ? missing_errno(path_) : e);
  }
  if (old.ok() && GetFileType(old.h) != FILE_TYPE_DISK) {
    // A device or pipe has no old content to keep, and is not ours to
    // replace.
    mode_ = Mode::kStreamed;
    streamed_ = true;
    file_.reset(old.release());
    buf_.attach(native(file_.h), false);
    return true;
  }
  if (old.ok()) {
    std::optional<BY_HANDLE_FILE_INFORMATION> info = info_of(old.h);
    // Windows refuses to write a read-only file or to replace it; a process
    // that may write any file is refused too, as everywhere.
    if (!info || is_dir(*info) ||
        (info->dwFileAttributes & FILE_ATTRIBUTE_READONLY))
      return failed_to_open(failed, EACCES);
    old_ = id_of(*info);
    if (std::optional<std::wstring> final = final_path(old.h)) target_ = *final;
  }
  return open_temporary(old, failed);
}

bool WindowsOutput::open_temporary(Handle& old, OutputFailure& failed) {
  std::string target = narrow(target_);
  std::string dir = target.substr(0, target.size() - name_part(target).size());
  std::string name = name_part(target);
  DWORD err = ERROR_FILE_EXISTS;
  for (int i = 0; i < TEMPORARY_TRIES && err == ERROR_FILE_EXISTS; ++i) {
    SignalsHeld held;
    temp_ = wide(dir + temporary_name(name));
    file_.reset(CreateFileW(temp_.c_str(), GENERIC_WRITE | DELETE,
                            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file_.ok()) {
      if (!set_delete_on_close(file_.h, true)) {
        int e = last_errno();
        (void)DeleteFileW(temp_.c_str());
        file_.reset();
        return failed_to_write(failed, e);
      }
      buf_.attach(native(file_.h), false);
      return true;
    }
    err = GetLastError();
    if (err == ERROR_ALREADY_EXISTS) err = ERROR_FILE_EXISTS;
  }
  if (err == ERROR_ACCESS_DENIED) return open_in_place(old, failed);
  // Writing in place after any other failure (a full disk) would lose the
  // old content to the next failure.
  return failed_to_write(failed, errno_of(err));
}

// No temporary may be made beside the file, so the file itself is written,
// but only at commit(), once the cycle has all of its content. A file made
// here is deleted by whatever ends the run, or the output, before then.
bool WindowsOutput::open_in_place(Handle& old, OutputFailure& failed) {
  mode_ = Mode::kInPlace;
  in_place_ = true;
  if (old.ok()) {
    if (!writable_) return failed_to_write(failed, EACCES);
    file_.reset(old.release());
  } else {
    SignalsHeld held;
    file_.reset(CreateFileW(target_.c_str(), GENERIC_WRITE | DELETE,
                            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file_.ok()) return failed_to_open(failed, last_errno());
    if (!set_delete_on_close(file_.h, true)) {
      int e = last_errno();
      file_.reset();
      (void)DeleteFileW(target_.c_str());
      return failed_to_write(failed, e);
    }
  }
  buf_.attach(native(file_.h), true);
  return true;
}

// The temporary stays open, marked, until commit() renames it.
bool WindowsOutput::close(OutputFailure& failed) {
  if (mode_ == Mode::kInPlace) return true;
  bool ok = buf_.flush_all();
  if (mode_ == Mode::kStreamed) file_.reset();
  return ok || failed_to_write(failed, buf_.error());
}

// The name still holds the file that was opened, and no link or junction
// has taken its place.
bool WindowsOutput::still_in_place() const {
  if (!old_) return true;
  Handle h(open_to_look(target_, FILE_FLAG_OPEN_REPARSE_POINT));
  std::optional<BY_HANDLE_FILE_INFORMATION> info;
  if (h.ok()) info = info_of(h.h);
  return info && !is_dir(*info) &&
         !(info->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         id_of(*info) == *old_;
}

// By name, with the temporary's handle still open (it shares deletion, as
// a rename asks); its mark is off by now, or the file would go with the
// handle.
bool WindowsOutput::replace(OutputFailure& failed) {
  DWORD err = 0;
  for (DWORD i = 0; i < REPLACE_TRIES; ++i) {
    if (i > 0) Sleep(REPLACE_PAUSE);
    if (MoveFileExW(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING))
      return true;
    err = GetLastError();
    if (!is_sharing_violation(err)) break;
  }
  (void)set_delete_on_close(file_.h, true);
  return failed_to_write(failed, errno_of(err));
}

// A file found in the output's place that is not the one opened fails the
// step with no errno value: no call failed.
// The old content's second name is a copy: a hard link could not be removed
// while another process holds the file open without sharing deletion.
bool WindowsOutput::prepare(bool keep_old, OutputFailure& failed) {
  if (mode_ == Mode::kInPlace) unchanged_ = same_as_old();
  if (mode_ != Mode::kTemporary) return true;
  SignalsHeld held;
  if (!still_in_place()) return failed_to_write(failed, 0);
  if (same_as_old()) {
    // The temporary goes with its handle at once.
    unchanged_ = true;
    file_.reset();
    return true;
  }
  if (!old_ || !keep_old) return true;
  std::string target = narrow(target_);
  std::string dir = target.substr(0, target.size() - name_part(target).size());
  for (int i = 0; i < TEMPORARY_TRIES; ++i) {
    std::wstring backup = wide(dir + temporary_name(name_part(target)));
    if (CopyFileW(target_.c_str(), backup.c_str(), TRUE)) {
      backup_ = std::move(backup);
      break;
    }
    DWORD err = GetLastError();
    if (err != ERROR_ALREADY_EXISTS && err != ERROR_FILE_EXISTS) break;
  }
  return true;
}

bool WindowsOutput::commit(OutputFailure& failed) {
  if (mode_ == Mode::kInPlace) return write_in_place(failed);
  if (mode_ != Mode::kTemporary) return true;
  SignalsHeld held;
  if (!still_in_place()) return failed_to_write(failed, 0);
  if (!set_delete_on_close(file_.h, false))
    return failed_to_write(failed, last_errno());
  if (!replace(failed)) return false;
  file_.reset();
  new_ = in_place_id();
  return true;
}

// Looked at by name, as restore() looks again: Wine gives no volume serial
// number for the handle the temporary was written through.
std::optional<FileId> WindowsOutput::in_place_id() const {
  Handle h(open_to_look(target_, FILE_FLAG_OPEN_REPARSE_POINT));
  std::optional<BY_HANDLE_FILE_INFORMATION> info;
  if (h.ok()) info = info_of(h.h);
  if (!info) return std::nullopt;
  return id_of(*info);
}

// Only the file this output put in place is taken away again: one put there
// since by another stays.
bool WindowsOutput::restore() {
  if (!new_ || !(in_place_id() == new_)) return false;
  if (!old_) return DeleteFileW(target_.c_str()) != 0;
  if (backup_.empty() ||
      !MoveFileExW(backup_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING))
    return false;
  backup_.clear();
  return true;
}

std::optional<std::string> WindowsOutput::old_content() const {
  Handle h(CreateFileW(target_.c_str(), GENERIC_READ, SHARE_ALL, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  std::optional<BY_HANDLE_FILE_INFORMATION> info;
  if (h.ok()) info = info_of(h.h);
  if (!info || is_dir(*info) || !(id_of(*info) == *old_)) return std::nullopt;
  std::string text(static_cast<std::size_t>(stamp_of(*info).size) + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == text.size()) text.resize(text.size() * 2);
    DWORD piece = static_cast<DWORD>(
        std::min<std::size_t>(text.size() - used, 1u << 30));
    DWORD done = 0;
    if (!ReadFile(h.h, &text[used], piece, &done, nullptr))
      return std::nullopt;
    if (done == 0) break;
    used += done;
  }
  text.resize(used);
  return text;
}

void WindowsOutput::forget_old() {
  if (!backup_.empty()) (void)DeleteFileW(backup_.c_str());
  backup_.clear();
}

// Room for the new content is taken before any byte of the old one is
// overwritten, so that a full disk fails the write while the old content is
// still whole. Once overwriting starts, a failure deletes the file, through
// a second handle where the first may not.
bool WindowsOutput::write_in_place(OutputFailure& failed) {
  SignalsHeld held;
  LARGE_INTEGER size{};
  size.QuadPart = static_cast<LONGLONG>(buf_.kept_size());
  LARGE_INTEGER now{};
  bool ok = GetFileSizeEx(file_.h, &now) != 0;
  // Less room than the file holds would cut it short at once.
  if (ok && size.QuadPart > now.QuadPart) {
    FILE_ALLOCATION_INFO room{};
    room.AllocationSize = size;
    ok = SetFileInformationByHandle(file_.h, FileAllocationInfo, &room,
                                    sizeof room) != 0;
  }
  int err = ok ? 0 : last_errno();
  Handle remover;
  if (ok && old_) {
    remover.reset(CreateFileW(target_.c_str(), DELETE, SHARE_ALL, nullptr,
                              OPEN_EXISTING, 0, nullptr));
    if (remover.ok()) (void)set_delete_on_close(remover.h, true);
  }
  if (ok) {
    LARGE_INTEGER start{};
    ok = SetFilePointerEx(file_.h, start, nullptr, FILE_BEGIN) &&
         buf_.write_kept() &&
         SetFilePointerEx(file_.h, size, nullptr, FILE_BEGIN) &&
         SetEndOfFile(file_.h);
    err = ok ? 0 : buf_.error() != 0 ? buf_.error() : last_errno();
  }
  if (!ok) return failed_to_write(failed, err);
  if (remover.ok()) (void)set_delete_on_close(remover.h, false);
  if (!old_) (void)set_delete_on_close(file_.h, false);
  if (CloseHandle(file_.release()) == 0)
    return failed_to_write(failed, last_errno());
  return true;
}

// The console's events.

namespace {

// Held by the run's thread through every hold; the events' thread takes it
// before it ends the process, so it waits for the outermost hold to end.
CRITICAL_SECTION& hold_lock() {
  static struct Lock {
    CRITICAL_SECTION cs;
    Lock() { InitializeCriticalSection(&cs); }
  } lock;
  return lock.cs;
}

// The process ends as a console program ends on Ctrl-C, so that the build
// tool sees it interrupted; the system closes its handles, which deletes
// every temporary still marked.
BOOL WINAPI on_console_event(DWORD) {
  EnterCriticalSection(&hold_lock());
  (void)TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

// With a standard stream missing, the C library's next open would take its
// number, and the trace would go into an output.
void open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) != -1 && _get_osfhandle(fd) != -2) continue;
    int nul = _open("NUL", _O_RDWR | _O_BINARY);
    if (nul >= 0 && nul != fd) (void)_close(nul);
  }
}

}  // namespace

// Bytes as they are: no carriage return before a newline, no end at a
// Ctrl-Z.
void start_platform() {
  open_standard_descriptors();
  for (int fd = 0; fd <= 2; ++fd) (void)_setmode(fd, _O_BINARY);
  (void)hold_lock();
  (void)SetConsoleCtrlHandler(on_console_event, TRUE);
}

NativeFile standard_file(int fd) { return _get_osfhandle(fd); }

bool write_all(NativeFile file, const char* p, std::size_t n) {
  auto h = reinterpret_cast<HANDLE>(file);  // NOLINT(performance-no-int-to-ptr)
  while (n > 0) {
    DWORD piece = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    DWORD done = 0;
    if (!WriteFile(h, p, piece, &done, nullptr) || done == 0) {
      errno = done == 0 && GetLastError() == ERROR_SUCCESS ? ENOSPC
                                                           : last_errno();
      return false;
    }
    p += done;
    n -= done;
  }
  return true;
}

void block_events() { EnterCriticalSection(&hold_lock()); }

// Every file the run would leave unfinished is deleted when its handle is
// closed, as the process ends.
void remove_marked() {}

void exit_now(int status) { _exit(status); }

bool standard_output_is_open() {
  intptr_t h = _get_osfhandle(1);
  return h != -1 && h != -2;
}

SignalsHeld::SignalsHeld() { EnterCriticalSection(&hold_lock()); }

SignalsHeld::~SignalsHeld() { LeaveCriticalSection(&hold_lock()); }
