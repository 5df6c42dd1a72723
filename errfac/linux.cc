// The Linux extras of the POSIX platform layer (posix.h), each behind a test
// of what the system's headers define, with the portable way beside it that
// any other Unix, or a build with TARVEX_LINUX_EXTRAS=0, takes instead.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "posix.h"

#ifndef TARVEX_LINUX_EXTRAS
#if defined(O_PATH) && defined(O_TMPFILE) && defined(FALLOC_FL_KEEP_SIZE)
#define TARVEX_LINUX_EXTRAS 1
#else
#define TARVEX_LINUX_EXTRAS 0
#endif
#endif

#if TARVEX_LINUX_EXTRAS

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

}  // namespace

// O_SEARCH where the system has it, as POSIX names it.
int directory_access() {
#if defined(O_SEARCH)
  return O_SEARCH;
#else
  return O_PATH;
#endif
}

// The look at /proc sets errno of its own when it is not mounted, which is
// then EOPNOTSUPP, as for a file system without unnamed files.
int open_unnamed(int dir, mode_t mode) {
  if (!can_name_unnamed()) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

bool link_unnamed(int fd, int dir, const char* name) {
  return linkat(AT_FDCWD, proc_fd_path(fd).c_str(), dir, name,
                AT_SYMLINK_FOLLOW) == 0;
}

bool reserve_keeping_size(int fd, off_t size) {
  return fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0;
}

#else

// Without O_SEARCH a directory must be readable to be searched through a
// descriptor.
int directory_access() {
#if defined(O_SEARCH)
  return O_SEARCH;
#else
  return O_RDONLY;
#endif
}

int open_unnamed(int, mode_t) {
  errno = EOPNOTSUPP;
  return -1;
}

bool link_unnamed(int, int, const char*) {
  errno = EOPNOTSUPP;
  return false;
}

bool reserve_keeping_size(int, off_t) {
  errno = EOPNOTSUPP;
  return false;
}

#endif
