/* Calls the generated init routines and checks, through the run-time
   library, what they stored. Compiled as C and as C++, with WITH_NAMES for
   sources generated with tarvex -n. */
#include <stdio.h>
#include <string.h>

#include "errors.h"
#include "fileio.h"
#include "netio.h"

static int failures;

/* Both values are long so that codes, severities and 0/1 conditions can share this one check. */
static void expect_int(const char *what, long seen, long want) {
  if (seen != want) {
    printf("%s: %ld, expected %ld\n", what, seen, want);
    failures++;
  }
}

static void expect_str(const char *what, const char *seen, const char *want) {
  /* NULL counts as a mismatch and is tested first, since strcmp must not be given it; the printf
     guards against it in the same way. */
  if (seen == NULL || strcmp(seen, want) != 0) {
    printf("%s: \"%s\", expected \"%s\"\n", what, seen ? seen : "(null)", want);
    failures++;
  }
}

/* Looks the code up and compares the three fields of its record, each mismatch being counted
   separately under the label "code N". */
static void expect_record(long code, int severity, const char *args,
                          const char *text) {
  const ErrSpecs *r = errfac_lookup(code);
  char what[32];
  /* The label fits: "code " takes 5 characters, a 64-bit long at most 20, and the terminator 1, 26
     of the 32 bytes. */
  snprintf(what, sizeof what, "code %ld", code);
  if (r == NULL) {
    printf("%s: no record\n", what);
    failures++;
    /* Without a record there are no fields to read, so the comparisons below are skipped. */
    return;
  }
  expect_int(what, r->severity, severity);
  expect_str(what, r->args, args);
  expect_str(what, r->text, text);
}

/* The one variadic argument is a string, so the code's text must either take a single %s or be one
   that is written without reading arguments. */
static void expect_message(long code, const char *want, const char *arg) {
  char buf[64];
  errfac_format(buf, sizeof buf, code, arg);
  expect_str("message", buf, want);
}

int main(void) {
  FIO_errinit();
  NET_errinit();

  expect_int("FIO_FACILITY", FIO_FACILITY, 3);
  /* A code is its facility number times 4096 plus its place in the facility, from 0: here 3 * 4096
     + 0 = 12288. */
  expect_int("FIO_NOTFOUND", FIO_NOTFOUND, 3 * 4096);
  expect_int("FIO_SHORTREAD", FIO_SHORTREAD, 3 * 4096 + 2);
  /* last holds the highest code itself, 12290, not a count of records. */
  expect_int("FileIO last", errfac[3].last, 3 * 4096 + 2);
  expect_str("FileIO longname", errfac_facility(FIO_BADMODE), "FileIO");
  expect_record(FIO_NOTFOUND, -3, "s", "file %s not found");
  expect_record(FIO_BADMODE, -3, "", "bad open mode");
  expect_record(FIO_SHORTREAD, -2, "d", "short read at record %d");
  expect_int("past FIO_LAST_ERROR", errfac_lookup(FIO_LAST_ERROR + 1) != NULL,
             0);

  expect_int("NET_RETRY", NET_RETRY, 5 * 4096 + 1);
  expect_int("NetIO last", errfac[5].last, 5 * 4096 + 2);
  expect_str("NetIO longname", errfac_facility(NET_DOWN), "NetIO");
  expect_record(NET_DOWN, -4, "", "network down");
  expect_record(NET_RETRY, -1, "n", "retry %d");
  expect_record(NET_DONE, 0, "", "done");
  /* Facility 4 lies between the two entered ones, so a list here would mean an init routine wrote
     to the wrong slot. */
  expect_int("errfac[4] entered", errfac[4].errlist != NULL, 0);

  expect_message(FIO_NOTFOUND, "file in.txt not found", "in.txt");
  /* The argument word "n" does not match %d, so the text comes out as it stands and the string is
     not read as an int. */
  expect_message(NET_RETRY, "retry %d", "no argument read");
  /* The return value counts every character written, the program prefix and newline included. */
  expect_int("report", errfac_report(stdout, "check", FIO_NOTFOUND, "in.txt"),
             (long)strlen("check: FileIO ERROR: file in.txt not found\n"));
#ifdef WITH_NAMES
  expect_str("name of FIO_NOTFOUND", errfac_name(FIO_NOTFOUND), "FIO_NOTFOUND");
  expect_str("name of FIO_SHORTREAD", errfac_name(FIO_SHORTREAD),
             "FIO_SHORTREAD");
  expect_str("name of NET_DONE", errfac_name(NET_DONE), "NET_DONE");
  expect_int("code of NET_RETRY", errfac_code("NET_RETRY"), NET_RETRY);
  expect_int("name past FIO_LAST_ERROR",
             errfac_name(FIO_LAST_ERROR + 1) != NULL, 0);
#else
  /* With no names entered, a code gives NULL and a name gives -1, which cannot be mistaken for a
     code in the table. */
  expect_int("name without -n", errfac_name(FIO_NOTFOUND) != NULL, 0);
  expect_int("code without -n", errfac_code("FIO_NOTFOUND"), -1);
#endif
  return failures != 0;
}
