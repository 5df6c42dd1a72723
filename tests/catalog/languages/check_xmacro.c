/* What a program makes of the X-macro lists, a switch from code to name, a
   table and an enum, checked against the header and the table that tarvex
   writes for the same definitions. */
#include <stdio.h>
#include <string.h>

#include "errors.h"
#include "fileio.h"
#include "languages.h"
#include "texts.h"
#include "words.h"

#define ALL_ERRORS(X) FIO_ERRORS(X) W_ERRORS(X) T_ERRORS(X)

static int failures;

static void check(int ok, const char *name, const char *what) {
  if (!ok) {
    printf("FAIL: %s: %s\n", name, what);
    failures++;
  }
}

/* Two codes alike would be two equal case labels, which do not compile. */
#define CASE(name, code, severity, args, text) \
  case code:                                   \
    return #name;
static const char *name_of(long code) {
  switch (code) {
    ALL_ERRORS(CASE)
    default:
      return NULL;
  }
}

struct entry {
  const char *name;
  long code;
  int severity;
  const char *args;
  const char *text;
};
#define ENTRY(name, code, severity, args, text) \
  {#name, code, severity, args, text},
static const struct entry entries[] = {ALL_ERRORS(ENTRY)};

#define ENUMERATOR(name, code, severity, args, text) E_##name = code,
enum codes { ALL_ERRORS(ENUMERATOR) };

/* The header's macro, which the list names, has the list's code. */
#define SAME_CODE(name, code, severity, args, text) \
  check(name == code && E_##name == name, #name, "code");

int main(void) {
  size_t i;
  size_t count = sizeof entries / sizeof entries[0];
  FIO_errinit();
  W_errinit();
  T_errinit();
  ALL_ERRORS(SAME_CODE)
  check(count == (FIO_LAST_ERROR - FIO_FIRSTERROR + 1) +
                     (W_LAST_ERROR - W_FIRSTERROR + 1) +
                     (T_LAST_ERROR - T_FIRSTERROR + 1),
        "lists", "not every code");
  for (i = 0; i < count; i++) {
    const struct entry *e = &entries[i];
    const ErrSpecs *rec = errfac_lookup(e->code);
    const char *name = name_of(e->code);
    check(name != NULL && strcmp(name, e->name) == 0, e->name, "switch");
    check(rec != NULL, e->name, "no record");
    if (rec == NULL) continue;
    check(rec->severity == e->severity, e->name, "severity");
    check(strcmp(rec->args, e->args) == 0, e->name, "argument word");
    check(strcmp(rec->text, e->text) == 0, e->name, "text");
  }
  check(name_of(FIO_LAST_ERROR + 1) == NULL, "FIO_LAST_ERROR + 1", "listed");
  check(entries[0].code == FIO_FIRSTERROR && entries[0].severity == -3 &&
            strcmp(entries[0].args, "s") == 0,
        entries[0].name, "first entry");
  return failures != 0;
}
