// The parts of POSIX.1-2008 that the POSIX platform layer (posix.h) uses and
// some systems lack or spell their own way, macOS among them, each behind a
// test of what the system has, with the portable way beside it that a build
// with TARVEX_POSIX_FALLBACKS=1 takes everywhere.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "posix.h"

#ifndef TARVEX_POSIX_FALLBACKS
#define TARVEX_POSIX_FALLBACKS 0
#endif

namespace {

// A member of struct stat is no macro to test with #if: of the overloads
// that compile, the one of the highest rank is taken.
template <int N>
struct Rank : Rank<N - 1> {};
template <>
struct Rank<0> {};

template <class Stat>
auto modified(const Stat& st, Rank<3>) -> decltype(st.st_mtim) {
  return st.st_mtim;  // POSIX.1-2008
}
template <class Stat>
auto modified(const Stat& st, Rank<2>) -> decltype(st.st_mtimespec) {
  return st.st_mtimespec;  // macOS, and the BSDs before they had st_mtim
}
template <class Stat>
auto modified(const Stat& st, Rank<1>)
    -> decltype(st.st_mtimensec, std::timespec{}) {
  std::timespec t{};  // macOS under strict POSIX
  t.tv_sec = st.st_mtime;
  t.tv_nsec = st.st_mtimensec;
  return t;
}
// To the second, as every Unix has it.
template <class Stat>
std::timespec modified(const Stat& st, Rank<0>) {
  std::timespec t{};
  t.tv_sec = st.st_mtime;
  return t;
}

}  // namespace

struct timespec modified_time(const struct stat& st) {
#if TARVEX_POSIX_FALLBACKS
  return modified(st, Rank<0>{});
#else
  return modified(st, Rank<3>{});
#endif
}

#if !TARVEX_POSIX_FALLBACKS && defined(_POSIX_ADVISORY_INFO) && \
    _POSIX_ADVISORY_INFO > 0

// Its error is its result; errno is left as it was.
bool allocate(int fd, off_t size) {
  int err = posix_fallocate(fd, 0, size);
  if (err != 0) errno = err;
  return err == 0;
}

#else

// Zeros written from the end of the file on, a block at a time, take the
// room as posix_fallocate() would.
bool allocate(int fd, off_t size) {
  static const char ZEROS[1 << 16] = {};
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  for (off_t at = st.st_size; at < size;) {
    auto piece = static_cast<std::size_t>(
        std::min<off_t>(size - at, static_cast<off_t>(sizeof ZEROS)));
    ssize_t n = pwrite(fd, ZEROS, piece, at);
    if (n < 0 && errno != EINTR) return false;
    if (n > 0) at += n;
  }
  return true;
}

#endif
