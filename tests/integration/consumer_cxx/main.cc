// Enters a facility from C++ and reports one of its errors. The header of a
// facility generated with prototypes gives its init routine C linkage
// itself.
#include <cstdio>

#include "errors.h"
#ifdef FACILITY_IN_C
extern "C" {
#include "fileio.h"
}
#else
#include "fileio.h"
#endif

int main() {
  FIO_errinit();
  return errfac_report(stdout, "show_cxx", FIO_NOTFOUND, "in.txt") < 0;
}
