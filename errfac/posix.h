// What only the POSIX platform layer has (posix.cc): the files a failure or
// a terminating signal removes.
#ifndef TARVEX_POSIX_H
#define TARVEX_POSIX_H

// Each is a name in an open directory: at most two at a time. The name must
// stay valid and unchanged until it is unmarked.
void mark_for_removal(int dir, const char* name);
void unmark_for_removal(int dir, const char* name);

#endif  // TARVEX_POSIX_H
