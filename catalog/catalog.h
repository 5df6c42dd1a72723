// What the parts of tarvex-catalog share: the model of the definitions read,
// the reader that builds it through tarvex-lint's checks, and one writer per
// output format.
#ifndef TARVEX_CATALOG_CATALOG_H
#define TARVEX_CATALOG_CATALOG_H

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "lint.h"

// One code line, as the generated header and table hold it.
struct CatalogError {
  std::string name;  // the macro name, prefix included
  long code;
  int severity;
  std::string severity_word;  // as the directive spells it
  std::string args;
  std::string written;  // the message text as written in the file
  // What the string literals of the text denote, escapes decoded, up to a
  // NUL; none when the text is a macro, whose value the catalogue cannot
  // know.
  std::optional<std::string> text;
  LineNo line;
};

struct CatalogFacility {
  std::string name;  // the long name
  std::string prefix;
  long code;
  std::string registry_file;
  LineNo registry_line;
  std::string file;                  // the definition file, as read
  std::vector<CatalogError> errors;  // in code order
};

// Facilities in the order of the files, and in each file in the order of
// their directives.
struct Catalog {
  std::vector<CatalogFacility> facilities;
};

// The severity name of the directive, or nothing where its word is no
// severity name and tarvex takes it as 0.
std::optional<std::string_view> severity_name(const CatalogError& e);

// What one or more C string literals with blanks between them denote, as C
// joins and decodes them; nothing when `written` is anything else.
std::optional<std::string> literal_text(std::string_view written);

// The letter of the C escape that stands for `c` (n for a newline, \\ for a
// backslash), or NUL where it has none.
char c_escape_letter(char c);

// The length of the valid UTF-8 sequence that starts at s[i], or 0 where
// none does.
std::size_t utf8_sequence(std::string_view s, std::size_t i);

// Reads the registry and the files with tarvex-lint's checks, reporting to
// `report`; the catalogue is to be written only when it counts no error.
Catalog read_catalog(const LintSettings& settings,
                     const std::vector<std::string>& files);

void write_pot(std::ostream& out, const Catalog& catalog);
void write_json(std::ostream& out, const Catalog& catalog);
void write_markdown(std::ostream& out, const Catalog& catalog);

#endif  // TARVEX_CATALOG_CATALOG_H
