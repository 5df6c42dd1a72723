/* What the generated header and table hold, one code a line, for the other
   languages' checks to compare with: macro name, code, severity, and the
   argument word and text in hex. The X-macro list gives the names. */
#include <stdio.h>

#include "errors.h"
#include "fileio.h"
#include "languages.h"
#include "texts.h"
#include "words.h"

static void hex(const char *s) {
  putchar(' ');
  if (*s == '\0') putchar('-');
  for (; *s != '\0'; s++) printf("%02x", (unsigned)(unsigned char)*s);
}

static void dump(const char *name, long code) {
  const ErrSpecs *rec = errfac_lookup(code);
  printf("%s %ld %d", name, code, rec->severity);
  hex(rec->args);
  hex(rec->text);
  putchar('\n');
}

#define DUMP(name, code, severity, args, text) dump(#name, name);

int main(void) {
  FIO_errinit();
  W_errinit();
  T_errinit();
  FIO_ERRORS(DUMP)
  W_ERRORS(DUMP)
  T_ERRORS(DUMP)
  return 0;
}
