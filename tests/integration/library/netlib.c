/* netlib's one function: it enters its facilities' tables. */
#include "fileio.h"
#include "netio.h"

void netlib_init(void);

void netlib_init(void) {
  FIO_errinit();
  NET_errinit();
}
