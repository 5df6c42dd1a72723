/* Holds a file open as a virus scanner or an indexer may: readable by
   others, but neither written nor deleted nor renamed over while held.
   hold_open FILE MILLISECONDS: says "held" on standard output once it holds
   the file, and lets it go after that long. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int main(int argc, char **argv) {
  HANDLE h;
  if (argc != 3) {
    fputs("usage: hold_open FILE MILLISECONDS\n", stderr);
    return 2;
  }
  h = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) {
    fprintf(stderr, "hold_open: cannot open %s\n", argv[1]);
    return 1;
  }
  puts("held");
  fflush(stdout);
  Sleep((DWORD)strtoul(argv[2], NULL, 10));
  CloseHandle(h);
  return 0;
}
