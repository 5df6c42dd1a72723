/* Enters both facilities and reports one error of each: the codes come from
   the generated headers, the messages from their tables. */
#include <stdio.h>

#include "errors.h"
#include "fileio.h"
#include "netio.h"

int main(void) {
  FIO_errinit();
  NET_errinit();
  errfac_report(stdout, "app", FIO_NOTFOUND, "data.txt");
  errfac_report(stdout, "app", NET_RETRY, 3);
  /* netio is generated with the names of its codes, fileio without. */
  printf("%s\n", errfac_name(NET_RETRY) ? errfac_name(NET_RETRY) : "(no name)");
  printf("%s\n", errfac_name(FIO_NOTFOUND) ? "FIO named" : "(no name)");
  return 0;
}
