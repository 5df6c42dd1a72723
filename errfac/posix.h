// What only the POSIX platform layer has: the files a failure or a
// terminating signal removes (posix.cc), the Linux extras (linux.cc), and
// what some systems lack of POSIX (posix_gaps.cc).
#ifndef TARVEX_POSIX_H
#define TARVEX_POSIX_H

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>

// Each is a name in an open directory: at most two at a time. The name must
// stay valid and unchanged until it is unmarked.
void mark_for_removal(int dir, const char* name);
void unmark_for_removal(int dir, const char* name);

// The Linux extras, each with the portable answer where the system lacks it.

// The access a directory is opened with only to find names in it: one that
// may be searched but not read, as a home directory of mode 0711 is, is
// opened with O_SEARCH or O_PATH; elsewhere it must be readable.
int directory_access();
// An unnamed temporary in the directory `dir`, or -1 and errno; EOPNOTSUPP
// where the system has none, or none that could be given a name.
int open_unnamed(int dir, mode_t mode);
// Gives the unnamed temporary `fd` the name `name` in `dir`, as a link.
bool link_unnamed(int fd, int dir, const char* name);
// Room for the first `size` bytes of the file, its size left as it is; errno
// EOPNOTSUPP where the file system or the system cannot.
bool reserve_keeping_size(int fd, off_t size);

// The parts of POSIX that some systems lack or spell their own way, each
// with the portable answer where the system lacks it.

// When the content of the file of `st` last changed, to the nanosecond where
// the system tells it, else to the second.
struct timespec modified_time(const struct stat& st);
// Room for the first `size` bytes of the file, which grows with zeros to
// `size` where it is shorter; errno set where it fails.
bool allocate(int fd, off_t size);

#endif  // TARVEX_POSIX_H
