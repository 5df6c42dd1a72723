/* Enters the FileIO facility and reports two of its errors: the codes come
   from fileio.h, their messages from the table in fileio.c. */
#include <stdio.h>

#include "errors.h"
#include "fileio.h"

int main(void) {
  FIO_errinit();
  errfac_report(stderr, "demo", FIO_NOTFOUND, "data.txt");
  errfac_report(stderr, "demo", FIO_SHORTREAD, 7);
  return 0;
}
