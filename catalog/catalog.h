// What the parts of tarvex-catalog share: the model of the definitions read,
// the reader that fills it through tarvex-lint's checks, and one writer per
// output format.
#ifndef TARVEX_CATALOG_CATALOG_H
#define TARVEX_CATALOG_CATALOG_H

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lint.h"

// One code line, as the generated header and table hold it. The views point
// into the text of its definition file, which the catalogue keeps.
struct CatalogError {
  std::string_view name;  // the line's; the macro name is the prefix + name
  long code;
  int severity;                    // -4..0
  std::string_view severity_word;  // as the '.severity' directive spells it
  bool severity_named;             // the word is a severity name
  std::string_view args;           // the argument word
  std::string_view written;        // the message text as written
  // What the text's C string literals denote, escapes decoded, up to a NUL;
  // none for a macro, whose value the catalogue cannot know.
  std::optional<std::string> text;
  LineNo line;
};

struct CatalogFacility {
  std::string name;    // the long name
  std::string prefix;  // the short name
  long code = 0;       // the registry's
  std::string registry_file;
  LineNo registry_line = 0;
  std::string file;                  // the definition file, as named
  std::vector<CatalogError> errors;  // in code order
};

// Facilities in the order of the files, and in each file in the order of
// their directives.
struct Catalog {
  // The texts of the definition files, which the errors' views point into.
  std::vector<std::unique_ptr<LineReader>> texts;
  std::vector<CatalogFacility> facilities;
};

// Reads the registry and the files with tarvex-lint's checks, reporting to
// `report`; the catalogue is to be written only when it counts no error.
Catalog read_catalog(const LintSettings& settings,
                     const std::vector<std::string>& files);

// What one or more C string literals with blanks between them denote, as C
// joins and decodes them, up to a NUL; nothing when `written` is anything
// else.
std::optional<std::string> literal_text(std::string_view written);

// The letter of the C escape that stands for `c` (n for a newline, \\ for a
// backslash), or NUL where it has none.
char c_escape_letter(char c);

// The decimal digits of a number.
void append_number(std::string& out, long long n);

// The three octal digits of a byte, as a C escape writes them after its
// backslash.
void append_octal(std::string& out, unsigned char byte);

// Writes `out` to standard output and empties it once it holds 1 MiB or
// more, so that a large document goes in large pieces; spill_all() writes
// whatever is left. A write that fails ends the run with status 1.
void spill(std::string& out);
void spill_all(std::string& out);

// The formats: each appends its whole document to `out`, spilling it at
// least once a facility.
void write_pot(std::string& out, const Catalog& catalog);
void write_json(std::string& out, const Catalog& catalog);
void write_markdown(std::string& out, const Catalog& catalog);

#endif  // TARVEX_CATALOG_CATALOG_H
