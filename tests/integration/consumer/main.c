/* Prints what the generated init routines store, one line per record, and
   the messages of two codes. */
#include <stdio.h>

#include "errors.h"
#include "fileio.h"
#include "netio.h"

int main(void) {
  int i;
  long k;
  const char *name;
  FIO_errinit();
  NET_errinit();
  /* The name comes from the table source, which NAMES made with it. */
  name = errfac_name(FIO_BADMODE);
  printf("%s %ld\n", name ? name : "(no name)", (long)FIO_BADMODE);
  for (i = 0; i < MAX_FACILITIES; i++) {
    if (errfac[i].errlist == NULL) continue;
    printf("%d %s last %ld\n", i, errfac[i].longname, errfac[i].last);
    for (k = 0; k <= errfac[i].last - i * 4096L; k++)
      printf("  %d \"%s\" \"%s\"\n", errfac[i].errlist[k].severity,
             errfac[i].errlist[k].args, errfac[i].errlist[k].text);
  }
  errfac_report(stdout, "show", FIO_NOTFOUND, "in.txt");
  errfac_report(stdout, "show", NET_RETRY, 3);
  return 0;
}
