/*
 * errors.c: the facility array of tarvex error facilities, the lookup of a
 * code's record and names, and the formatting of its message.
 */
#include "errors.h"

#include <limits.h>
#include <string.h>

ErrFac errfac[MAX_FACILITIES];

/* A width or precision of more digits is not formatted: no message needs
   one, and it would let a table ask for gigabytes of padding. */
#define MAX_FIELD_DIGITS 4

static const char *const severity_names[] = {"FATAL", "ERROR", "WARNING",
                                             "INFO", "SUCCESS"};

/* The entered facility of a code, or NULL. A negative code lies in a
   negative facility, which the array does not hold. */
static const ErrFac *facility_of(long code) {
  long fac;
  if (code < 0) return NULL;
  fac = code >> FAC_SHIFT;
  if (fac >= MAX_FACILITIES || errfac[fac].errlist == NULL) return NULL;
  return &errfac[fac];
}

const ErrSpecs *errfac_lookup(long code) {
  const ErrFac *fac = facility_of(code);
  if (fac == NULL || code > fac->last) return NULL;
  return &fac->errlist[code & OFFSET_MASK];
}

const char *errfac_facility(long code) {
  const ErrFac *fac = facility_of(code);
  return fac == NULL ? NULL : fac->longname;
}

const char *errfac_severity_name(int severity) {
  if (severity < -4 || severity > 0) return NULL;
  return severity_names[severity + 4];
}

/* The facilities whose names were entered lie from named_low to
   named_high, so errfac_code need not walk the whole array. */
static long named_low = MAX_FACILITIES;
static long named_high = -1;

void errfac_enter_names(long facility, const char *const *names) {
  if (facility < 0 || facility >= MAX_FACILITIES) return;
  errfac[facility].names = names;
  if (facility < named_low) named_low = facility;
  if (facility > named_high) named_high = facility;
}

const char *errfac_name(long code) {
  const ErrFac *fac = facility_of(code);
  if (fac == NULL || fac->names == NULL || code > fac->last) return NULL;
  return fac->names[code & OFFSET_MASK];
}

/* The position of name among the names of fac, the facility code f, or
   -1. A last code past the facility's range counts as its end. */
static long name_offset(const ErrFac *fac, long f, const char *name) {
  long count = fac->last - (f << FAC_SHIFT) + 1;
  long i;
  if (count > OFFSET_MASK + 1) count = OFFSET_MASK + 1;
  for (i = 0; i < count; i++)
    if (fac->names[i] != NULL && strcmp(fac->names[i], name) == 0) return i;
  return -1;
}

long errfac_code(const char *name) {
  long f;
  if (name == NULL || *name == '\0') return -1;
  for (f = named_low; f <= named_high; f++) {
    const ErrFac *fac = &errfac[f];
    long i;
    if (fac->errlist == NULL || fac->names == NULL) continue;
    i = name_offset(fac, f, name);
    if (i >= 0) return (f << FAC_SHIFT) + i;
  }
  return -1;
}

/* A conversion the formatter knows: the flags the C library defines for
   it, whether a precision is defined for it, its conversion character, the
   argument letter it takes and the letter with the l modifier (0: not
   allowed). */
typedef struct {
  const char *flags;
  int precision;
  char conversion;
  char letter;
  char long_letter;
} ConversionRule;

static const ConversionRule rules[] = {
    {"-+ 0", 1, 'd', 'd', 'l'}, {"-+ 0", 1, 'i', 'd', 'l'},
    {"-+ 0", 1, 'u', 'u', 0},   {"-+ #0", 1, 'o', 'u', 0},
    {"-+ #0", 1, 'x', 'u', 0},  {"-+ #0", 1, 'X', 'u', 0},
    {"-+ ", 0, 'c', 'c', 0},    {"-+ ", 1, 's', 's', 0},
    {"-+ ", 0, 'p', 'p', 0},    {"-+ #0", 1, 'f', 'f', 0},
    {"-+ #0", 1, 'F', 'f', 0},  {"-+ #0", 1, 'e', 'f', 0},
    {"-+ #0", 1, 'E', 'f', 0},  {"-+ #0", 1, 'g', 'f', 0},
    {"-+ #0", 1, 'G', 'f', 0},
};

static const ConversionRule *rule_for(char conversion) {
  size_t i;
  for (i = 0; i < sizeof rules / sizeof rules[0]; i++)
    if (rules[i].conversion == conversion) return &rules[i];
  return NULL;
}

/* Skips a width or precision; NULL when it has too many digits. */
static const char *skip_field(const char *p) {
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; p++)
    if (++digits > MAX_FIELD_DIGITS) return NULL;
  return p;
}

/* Whether each flag in [flags, end) appears once and is defined for rule. */
static int flags_fit(const char *flags, const char *end,
                     const ConversionRule *rule) {
  const char *f;
  for (f = flags; f < end; f++)
    if (memchr(flags, *f, (size_t)(f - flags)) != NULL ||
        strchr(rule->flags, *f) == NULL)
      return 0;
  return 1;
}

/* One conversion of a text: its position (0 when it has none), where its
   flags start (past the position) and where it ends, and the letter of the
   argument it takes. */
typedef struct {
  long position;
  const char *body;
  const char *end;
  char letter;
} Conversion;

/* The part of the conversion whose '%' is at p that follows its position
   "N$" (N from 1, no leading zero), which it stores in *position, 0 when
   there is none: digits without the '$' are a width. */
static const char *skip_position(const char *p, long *position) {
  const char *q = p + 1;
  long n = 0;
  *position = 0;
  if (*q < '1' || *q > '9') return q;
  for (; *q >= '0' && *q <= '9'; q++) {
    if (q - p > MAX_FIELD_DIGITS) return p + 1;
    n = n * 10 + (*q - '0');
  }
  if (*q != '$') return p + 1;
  *position = n;
  return q + 1;
}

/* Reads the conversion whose '%' is at p (not "%%"): position, flags,
   width, precision, length and conversion character. Returns 1 and fills
   *c; returns 0 for anything else (a '*' width, %n, other length
   modifiers, an unknown conversion, a flag or precision the C library
   leaves undefined there), which the formatter does not format. */
static int parse_conversion(const char *p, Conversion *c) {
  const char *flags = skip_position(p, &c->position);
  const char *flags_end;
  const ConversionRule *rule;
  int has_precision, is_long;
  c->body = flags;
  c->end = flags;
  c->letter = 0;
  p = flags;
  while (*p != '\0' && strchr("-+ #0", *p) != NULL) p++;
  flags_end = p;
  p = skip_field(p);
  if (p == NULL) return 0;
  has_precision = *p == '.';
  if (has_precision) p = skip_field(p + 1);
  if (p == NULL) return 0;
  is_long = *p == 'l';
  if (is_long) p++;
  rule = rule_for(*p);
  if (rule == NULL || !flags_fit(flags, flags_end, rule) ||
      (has_precision && !rule->precision))
    return 0;
  if (is_long)
    c->letter = rule->long_letter;
  else
    c->letter = rule->letter;
  c->end = p + 1;
  return c->letter != 0;
}

/* The '%' of the next conversion at or after p, past any "%%", or NULL. */
static const char *next_conversion(const char *p) {
  while ((p = strchr(p, '%')) != NULL && p[1] == '%') p += 2;
  return p;
}

/* Whether some conversion of text, which fits its word, takes the argument
   at position. */
static int position_used(const char *text, long position) {
  const char *p = text;
  Conversion c;
  while ((p = next_conversion(p)) != NULL && parse_conversion(p, &c)) {
    if (c.position == position) return 1;
    p = c.end;
  }
  return 0;
}

/* Whether the conversions of text take exactly the arguments that word
   names and are all ones the formatter formats: in order when none has a
   position; when all have one, each with the conversion of its position's
   letter, and every position used, as printf requires, so that no
   argument between two is of a type nobody names. */
static int text_fits_word(const char *text, const char *word) {
  const size_t letters = strlen(word);
  size_t count = 0;
  int positional = 0;
  const char *p = text;
  long position;
  Conversion c;
  while ((p = next_conversion(p)) != NULL) {
    if (!parse_conversion(p, &c)) return 0;
    if (count == 0)
      positional = c.position > 0;
    else if (positional != (c.position > 0))
      return 0;
    if (positional) {
      if ((size_t)c.position > letters || word[c.position - 1] != c.letter)
        return 0;
    } else if (count >= letters || word[count] != c.letter) {
      return 0;
    }
    count++;
    p = c.end;
  }
  if (!positional) return count == letters;
  for (position = 1; (size_t)position <= letters; position++)
    if (!position_used(text, position)) return 0;
  return 1;
}

int errfac_fits(const char *text, const char *args) {
  return text_fits_word(text == NULL ? "" : text, args == NULL ? "" : args);
}

/* Where a message goes: a buffer, filled by the rules of snprintf, or a
   stream. len counts every byte produced, also those the buffer cut off. */
typedef struct {
  char *buf;
  size_t size;
  FILE *stream;
  size_t len;
  int failed;
} Sink;

static void put_bytes(Sink *sink, const char *bytes, size_t n) {
  if (sink->stream != NULL) {
    if (n > 0 && fwrite(bytes, 1, n, sink->stream) != n) sink->failed = 1;
  } else if (sink->len + 1 < sink->size) {
    size_t room = sink->size - 1 - sink->len;
    memcpy(sink->buf + sink->len, bytes, n < room ? n : room);
  }
  sink->len += n;
}

static void put_string(Sink *sink, const char *s) {
  put_bytes(sink, s, strlen(s));
}

static void put_long(Sink *sink, long n) {
  char digits[3 * sizeof n + 2];
  int len = snprintf(digits, sizeof digits, "%ld", n);
  if (len < 0)
    sink->failed = 1;
  else
    put_bytes(sink, digits, (size_t)len);
}

/* One argument, read by its letter. */
typedef union {
  const char *s;
  int d;
  unsigned u;
  long l;
  double f;
  void *p;
} Argument;

/* Every caller holds a va_list started by va_start or va_copy; the
   analyser loses track of it through the pointer. */
/* NOLINTBEGIN(clang-analyzer-valist.Uninitialized) */
static Argument take_argument(char letter, va_list *ap) {
  Argument arg;
  switch (letter) {
    case 's':
      arg.s = va_arg(*ap, const char *);
      break;
    case 'u':
      arg.u = va_arg(*ap, unsigned);
      break;
    case 'l':
      arg.l = va_arg(*ap, long);
      break;
    case 'f':
      arg.f = va_arg(*ap, double);
      break;
    case 'p':
      arg.p = va_arg(*ap, void *);
      break;
    default:
      arg.d = va_arg(*ap, int);
      break;
  }
  return arg;
}
/* NOLINTEND(clang-analyzer-valist.Uninitialized) */

/* Converts one argument by format, a single conversion, into a stream, or
   into buf as snprintf does; returns what fprintf or snprintf returned. */
static int convert(FILE *stream, char *buf, size_t room, const char *format,
                   char letter, Argument arg) {
  switch (letter) {
    case 's':
      return stream ? fprintf(stream, format, arg.s)
                    : snprintf(buf, room, format, arg.s);
    case 'u':
      return stream ? fprintf(stream, format, arg.u)
                    : snprintf(buf, room, format, arg.u);
    case 'l':
      return stream ? fprintf(stream, format, arg.l)
                    : snprintf(buf, room, format, arg.l);
    case 'f':
      return stream ? fprintf(stream, format, arg.f)
                    : snprintf(buf, room, format, arg.f);
    case 'p':
      return stream ? fprintf(stream, format, arg.p)
                    : snprintf(buf, room, format, arg.p);
    default:
      return stream ? fprintf(stream, format, arg.d)
                    : snprintf(buf, room, format, arg.d);
  }
}

/* The argument at position (from 1) of a call whose arguments word names,
   read from a copy of ap, so that ap stays where it is. */
static Argument argument_at(const char *word, long position, va_list *ap) {
  va_list walk;
  Argument arg;
  long i;
  va_copy(walk, *ap);
  for (i = 1; i < position; i++) (void)take_argument(word[i - 1], &walk);
  arg = take_argument(word[position - 1], &walk);
  va_end(walk);
  return arg;
}

/* The longest conversion parse_conversion accepts, without its position:
   '%', each flag once, a width, '.', a precision, 'l' and the conversion
   character. */
#define MAX_CONVERSION (1 + 5 + MAX_FIELD_DIGITS + 1 + MAX_FIELD_DIGITS + 1 + 1)

/* Formats the conversion c, which parse_conversion accepted, with arg. A
   positional conversion goes to the C library without its position, so
   each call converts exactly the one argument it is given. */
static void put_conversion(Sink *sink, const Conversion *c, Argument arg) {
  char format[MAX_CONVERSION + 1];
  char *at = NULL;
  size_t room = 0;
  size_t body_len = (size_t)(c->end - c->body);
  int n;
  format[0] = '%';
  memcpy(format + 1, c->body, body_len);
  format[1 + body_len] = '\0';
  if (sink->stream == NULL && sink->len < sink->size) {
    at = sink->buf + sink->len;
    room = sink->size - sink->len;
  }
  n = convert(sink->stream, at, room, format, c->letter, arg);
  if (n < 0)
    sink->failed = 1;
  else
    sink->len += (size_t)n;
}

/* Writes text with its conversions filled in; text fits word. Arguments
   are read in order, or each by its position. */
static void put_formatted(Sink *sink, const char *text, const char *word,
                          va_list *ap) {
  const char *p = text;
  const char *percent;
  while ((percent = strchr(p, '%')) != NULL) {
    put_bytes(sink, p, (size_t)(percent - p));
    if (percent[1] == '%') {
      put_bytes(sink, "%", 1);
      p = percent + 2;
    } else {
      Conversion c;
      (void)parse_conversion(percent, &c);
      put_conversion(sink, &c,
                     c.position > 0 ? argument_at(word, c.position, ap)
                                    : take_argument(c.letter, ap));
      p = c.end;
    }
  }
  put_string(sink, p);
}

static const char *(*translator)(long code, const char *text, void *ctx);
static void *translator_ctx;

void errfac_set_translator(const char *(*translate)(long code, const char *text,
                                                    void *ctx),
                           void *ctx) {
  translator = translate;
  translator_ctx = translate == NULL ? NULL : ctx;
}

/* The text to format for the record of code: the translator's answer when
   it fits the word, so that no translation makes the formatter read an
   argument of another type; else the record's own. The empty text is not
   asked for: gettext answers it with its catalogue's header. *fits says
   whether the text given back fits the word, so that no text is checked
   twice. */
static const char *message_text(long code, const ErrSpecs *rec,
                                const char *word, int *fits) {
  const char *text = rec->text == NULL ? "" : rec->text;
  *fits = 1;
  if (translator != NULL && *text != '\0') {
    const char *translated = translator(code, text, translator_ctx);
    if (translated != NULL && text_fits_word(translated, word))
      return translated;
  }
  *fits = text_fits_word(text, word);
  return text;
}

const char *errfac_text(long code) {
  const ErrSpecs *rec = errfac_lookup(code);
  int fits;
  if (rec == NULL) return NULL;
  return message_text(code, rec, rec->args == NULL ? "" : rec->args, &fits);
}

/* A code without a record. When its facility could be entered but is not,
   the likeliest cause is an init routine that was never called. */
static void put_unknown(Sink *sink, long code) {
  long fac = code < 0 ? -1 : code >> FAC_SHIFT;
  put_string(sink, "unknown error ");
  put_long(sink, code);
  if (fac >= 0 && fac < MAX_FACILITIES && errfac[fac].errlist == NULL) {
    put_string(sink, " (facility ");
    put_long(sink, fac);
    put_string(sink, " not entered)");
  }
}

/* The message of a code. A text whose conversions do not fit its argument
   word is written as it stands, so a mistyped table never makes the
   program read arguments that are not there. */
static void put_message(Sink *sink, long code, va_list *ap) {
  const ErrSpecs *rec = errfac_lookup(code);
  const char *word;
  const char *text;
  int fits;
  if (rec == NULL) {
    put_unknown(sink, code);
    return;
  }
  word = rec->args == NULL ? "" : rec->args;
  text = message_text(code, rec, word, &fits);
  if (fits)
    put_formatted(sink, text, word, ap);
  else
    put_string(sink, text);
}

/* Terminates a buffer and gives the result as snprintf and fprintf do. */
static int finish(Sink *sink) {
  if (sink->stream == NULL && sink->size > 0)
    sink->buf[sink->len < sink->size ? sink->len : sink->size - 1] = '\0';
  if (sink->failed || sink->len > INT_MAX) return -1;
  return (int)sink->len;
}

int errfac_vformat(char *buf, size_t size, long code, va_list args) {
  Sink sink = {NULL, 0, NULL, 0, 0};
  va_list ap;
  sink.buf = buf;
  sink.size = size;
  va_copy(ap, args);
  put_message(&sink, code, &ap);
  va_end(ap);
  return finish(&sink);
}

int errfac_format(char *buf, size_t size, long code, ...) {
  va_list ap;
  int n;
  va_start(ap, code);
  n = errfac_vformat(buf, size, code, ap);
  va_end(ap);
  return n;
}

/* "program: Facility SEVERITY: message\n"; "program: " is left out when
   program is NULL, "Facility SEVERITY: " for an unknown code. */
int errfac_report(FILE *stream, const char *program, long code, ...) {
  Sink sink = {NULL, 0, NULL, 0, 0};
  const ErrSpecs *rec = errfac_lookup(code);
  va_list ap;
  sink.stream = stream;
  if (program != NULL) {
    put_string(&sink, program);
    put_string(&sink, ": ");
  }
  if (rec != NULL) {
    const char *facility = errfac_facility(code);
    const char *severity = errfac_severity_name(rec->severity);
    if (facility != NULL) {
      put_string(&sink, facility);
      put_string(&sink, " ");
    }
    if (severity != NULL)
      put_string(&sink, severity);
    else
      put_long(&sink, rec->severity);
    put_string(&sink, ": ");
  }
  va_start(ap, code);
  put_message(&sink, code, &ap);
  va_end(ap);
  put_string(&sink, "\n");
  return finish(&sink);
}
