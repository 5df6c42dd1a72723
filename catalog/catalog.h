// What the parts of tarvex-catalog share: the model of the definitions read,
// the reader that fills it through tarvex-lint's checks, and one writer per
// output format.
#ifndef TARVEX_CATALOG_CATALOG_H
#define TARVEX_CATALOG_CATALOG_H

#include <algorithm>
#include <charconv>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "baseline.h"
#include "lint.h"

class OutBuf;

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
  // none for a macro, whose value the catalogue cannot know. A view into the
  // definition file or, where decoding changed it, into Catalog::decoded.
  std::optional<std::string_view> text;
  LineNo line;
  // From the lines after it: the explanation (Markdown, its '.doc' lines
  // joined by newlines), the link with its placeholders filled in, and
  // whether it is deprecated, with the name of its replacement if given.
  // (Given defaults, so that a record can be made without them.)
  std::string doc = {};
  std::string url = {};
  std::optional<std::string> deprecated = {};
};

struct CatalogFacility {
  std::string name;    // the long name
  std::string prefix;  // the short name
  long code = 0;       // the registry's
  std::string registry_file;
  LineNo registry_line = 0;
  std::string file;                  // the definition file, as named
  std::vector<CatalogError> errors;  // in code order
  std::string doc;  // the '.doc' lines before its first code line
  // The link template of its '.url' line, or else of the registry's line
  // after its entry.
  std::string url;
};

// Appends `doc` as comment lines that start with `lead` (`/// ` in C++ and
// Rust), one for each of its lines.
void put_doc_lines(std::string& out, std::string_view doc,
                   std::string_view lead);
// Whether a code of the facility is deprecated.
bool has_deprecated(const CatalogFacility& f);

// The link of a code: `url` with {name}, {code} and {facility} filled in.
std::string expand_url(std::string_view url, const CatalogFacility& f,
                       const CatalogError& e);

// Which entries of the template have a msgctxt of their macro name, so that
// two codes of one text can be translated apart.
enum class PotContext { kNone, kShared, kAll };
// What the command line asks of the template.
struct PotOptions {
  PotContext context = PotContext::kNone;
  bool docs = false;  // the explanations are entries too
};

// A long name (`type`) or code name as a language writes it, or why it
// cannot.
struct Spelling {
  std::string name;
  const char* problem = nullptr;  // set when it cannot
};
// A facility's names as a language writes them, which the format's check
// finds and its writer then writes: the long name's and each code name's,
// in code order.
struct SpelledNames {
  std::string type;
  std::vector<Spelling> codes;
};

// Facilities in the order of the files, and in each file in the order of
// their directives.
struct Catalog {
  PotOptions pot;
  // The texts of the definition files, which the errors' views point into.
  std::vector<std::unique_ptr<LineReader>> texts;
  // The message texts that differ from what their literals hold as written.
  std::deque<std::string> decoded;
  std::vector<CatalogFacility> facilities;
  // Where a baseline is to be compared: the comparison, with the
  // definitions as it read them.
  std::optional<BaselineCheck> compared;
  // What the format's check spelled, one for each facility.
  std::vector<SpelledNames> spelled;
};

// Reads the registry and the files with tarvex-lint's checks, reporting to
// `report`; the catalogue is to be written only when it counts no error.
// `more`, where given, makes from the registry read what else is shown
// each record, after the catalogue.
using MoreSinks = std::function<RecordSinks(const Registry&)>;
Catalog read_catalog(const LintSettings& settings,
                     const std::vector<std::string>& files,
                     const MoreSinks& more = {});
// --diff's reading: the catalogue, with the baseline comparison against
// `base` that read its definitions too.
Catalog read_compared(const LintSettings& settings,
                      const std::vector<std::string>& files,
                      const Baseline& base);

// The decimal digits of a number, the one way the catalogue writes one.
template <class Integer>
void append_number(std::string& out, Integer n) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// A code's severity as its definitions give it: the word of '.severity'
// where it is a severity name, which `put_word` writes as the format quotes
// it, and otherwise its number.
template <class PutWord>
void put_severity(std::string& out, const CatalogError& e, PutWord put_word) {
  if (e.severity_named)
    put_word(out, e.severity_word);
  else
    append_number(out, e.severity);
}

// Writes `out` to standard output and empties it once it holds 1 MiB or
// more, so that a large document goes in large pieces; spill_all() writes
// whatever is left. A write that fails ends the run with status 1.
void spill(std::string& out);
void spill_all(std::string& out);
// From now on spill() and spill_all() write to `file` (an output file's
// stream, which ends the run itself when a write fails) instead.
void spill_into(OutBuf& file);

// The formats: each appends its whole document to `out`, spilling it at
// least once a facility.
void write_pot(std::string& out, const Catalog& catalog);
std::vector<SpelledNames> check_pot(const Catalog& catalog);
void write_json(std::string& out, const Catalog& catalog);
void write_markdown(std::string& out, const Catalog& catalog);
// systemd journal catalogue entries, one per code, keyed by message_id().
void write_journald(std::string& out, const Catalog& catalog);
// The MESSAGE_ID of a code: a name-based UUID (version 5) over the long
// name, a NUL and the macro name, as 32 lower-case hex digits.
std::string message_id(std::string_view longname, std::string_view macro);
// Release notes: what changed from `base`, the catalogue of the last
// release, to `catalog` (read with `base` compared), facility by facility,
// in Markdown or JSON. It runs the baseline comparison, whose diagnostics it
// takes from `report`.
void write_changes(std::string& out, const Baseline& base,
                   const Catalog& catalog, bool json);

// Source code for other languages: the X-macro lists of C, the error code
// enums of C++ and Rust, a Python module. A name that a language cannot
// write is an error, which the format's check reports before anything is
// written; the Rust and Python writers write the names that it spelled.
void write_xmacro(std::string& out, const Catalog& catalog);
std::vector<SpelledNames> check_xmacro(const Catalog& catalog);
void write_cxx(std::string& out, const Catalog& catalog);
std::vector<SpelledNames> check_cxx(const Catalog& catalog);
void write_rust(std::string& out, const Catalog& catalog);
std::vector<SpelledNames> check_rust(const Catalog& catalog);
void write_python(std::string& out, const Catalog& catalog);
std::vector<SpelledNames> check_python(const Catalog& catalog);

using Speller = Spelling (*)(std::string_view name, bool type);
// Reports an error at each name that `spell` cannot write, at a code name
// that it writes as another of the same facility, and at a long name that it
// writes as another facility's. Returns the names it spelled.
std::vector<SpelledNames> check_spelling(const Catalog& catalog, Speller spell,
                                         std::string_view language);
// The error of a name (`what`: "the code name", "the long name") that a
// language cannot write, and why.
void report_unwritable(Place at, std::string_view what, std::string_view name,
                       std::string_view language, const char* problem);
// Whether `name` is one of `words`.
template <std::size_t N>
bool is_one_of(std::string_view name, const std::string_view (&words)[N]) {
  return std::find(std::begin(words), std::end(words), name) != std::end(words);
}
// Appends s as a double-quoted string literal of a language whose source is
// UTF-8 and that takes \" \\ \n and \t, as Rust and Python do; `escape`
// writes each other control byte (`control` true, one byte), and each
// stretch that is no UTF-8 (`control` false): the longest start of a
// sequence that then breaks off, or a byte that starts none.
using ByteEscape = void (*)(std::string& out, std::string_view bytes,
                            bool control);
void put_utf8_string(std::string& out, std::string_view s, ByteEscape escape);
// A generated header: `opening` (its comment), the include guard made of
// `format` and the facilities' short names, `preamble`, each facility as
// `put_facility` writes it, and the guard's end.
using FacilityWriter = void (*)(std::string& out, const CatalogFacility& f);
void write_guarded(std::string& out, const Catalog& catalog,
                   std::string_view format, std::string_view opening,
                   std::string_view preamble, FacilityWriter put_facility);

#endif  // TARVEX_CATALOG_CATALOG_H
