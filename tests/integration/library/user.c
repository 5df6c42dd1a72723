/* Reports two of netlib's codes and lists FileIO's from the installed
   X-macro list. */
#include <stdio.h>

#include "errors.h"
#include "fileio.h"
#include "netio.h"
#include "netlib_list.h"

void netlib_init(void);

#define LIST(name, code, severity, args, text) \
  printf("%s %ld %d \"%s\"\n", #name, (long)(code), severity, args);

int main(void) {
  netlib_init();
  errfac_report(stdout, "user", FIO_NOTFOUND, "in.txt");
  errfac_report(stdout, "user", NET_DOWN);
  FIO_ERRORS(LIST)
  return 0;
}
