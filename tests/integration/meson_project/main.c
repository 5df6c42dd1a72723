/* Enters both facilities and reports one error of each: the codes come from
   the generated headers, the messages from their tables. */
#include <stdio.h>

#include "errors.h"
#include "netio.h"
#include "storage.h"

int main(void) {
  STO_errinit();
  NET_errinit();
  errfac_report(stdout, "app", STO_NOSPACE, "/var");
  errfac_report(stdout, "app", NET_RETRY, 3);
  return 0;
}
