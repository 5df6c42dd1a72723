/* The little of the error run-time library that generated sources use. */
#ifndef ERRORS_H
#define ERRORS_H

#define MAX_FACILITIES 16

typedef struct {
  short severity;
  const char *args;
  const char *text;
} ErrSpecs;

typedef struct {
  long last;
  const char *longname;
  ErrSpecs *errlist;
} ErrFac;

#endif
