/* Lists the codes of both facilities from the X-macro header that
   tarvex-catalog writes: each line's name as the generated header defines
   it, its code, its severity and its text. */
#include <stdio.h>

#include "error_list.h"
#include "fileio.h"
#include "netio.h"

#define PRINT(name, code, severity, args, text)                        \
  printf("%s %ld %d \"%s\" %s\n", #name, (long)(code), severity, args, \
         (name) == (code) ? text : "differs from the header");

int main(void) {
  FIO_ERRORS(PRINT)
  NET_ERRORS(PRINT)
  return 0;
}
