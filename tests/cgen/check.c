/* Calls the generated init routines and checks what they stored. */
#include <stdio.h>
#include <string.h>

#include "errors.h"
#include "fileio.h"
#include "netio.h"

ErrFac errfac[MAX_FACILITIES];
static int failures;

static void expect_int(const char *what, long seen, long want) {
  if (seen != want) {
    printf("%s: %ld, expected %ld\n", what, seen, want);
    failures++;
  }
}

static void expect_str(const char *what, const char *seen, const char *want) {
  if (seen == NULL || strcmp(seen, want) != 0) {
    printf("%s: \"%s\", expected \"%s\"\n", what, seen ? seen : "(null)", want);
    failures++;
  }
}

static void expect_record(const char *what, const ErrSpecs *r, int severity,
                          const char *args, const char *text) {
  expect_int(what, r->severity, severity);
  expect_str(what, r->args, args);
  expect_str(what, r->text, text);
}

int main(void) {
  FIO_errinit();
  NET_errinit();

  expect_int("FIO_FACILITY", FIO_FACILITY, 3);
  expect_int("FIO_NOTFOUND", FIO_NOTFOUND, 3 * 4096);
  expect_int("FIO_SHORTREAD", FIO_SHORTREAD, 3 * 4096 + 2);
  expect_int("FileIO last", errfac[3].last, 3 * 4096 + 2);
  expect_str("FileIO longname", errfac[3].longname, "FileIO");
  expect_record("FileIO 0", &errfac[3].errlist[0], -3, "s", "file %s not found");
  expect_record("FileIO 1", &errfac[3].errlist[1], -3, "", "bad open mode");
  expect_record("FileIO 2", &errfac[3].errlist[2], -2, "d",
                "short read at record %d");

  expect_int("NET_RETRY", NET_RETRY, 5 * 4096 + 1);
  expect_int("NetIO last", errfac[5].last, 5 * 4096 + 2);
  expect_str("NetIO longname", errfac[5].longname, "NetIO");
  expect_record("NetIO 0", &errfac[5].errlist[0], -4, "", "network down");
  expect_record("NetIO 1", &errfac[5].errlist[1], -1, "n", "retry %d");
  expect_record("NetIO 2", &errfac[5].errlist[2], 0, "", "done");

  if (errfac[4].errlist != NULL) {
    printf("errfac[4] was written\n");
    failures++;
  }
  return failures != 0;
}
