// What the parts of tarvex-lint share: the diagnostics report, the registry
// as the generator's lookup sees it, and the checks of definition files.
#ifndef TARVEX_LINT_LINT_H
#define TARVEX_LINT_LINT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core.h"

enum class Kind { kError, kWarning, kNote };
// As compilers write it, and as SARIF names the level.
const char* kind_name(Kind kind);

// Each kind of diagnostic, one row each: its enumerator, its identifier,
// its readable name, how grave it is and what it is about. The identifiers
// and names are published (tarvex-lint(1), SARIF): a kind that goes keeps
// its identifier unused, a new one takes a new one. The order of the rows
// is SARIF's published ruleIndex, so a new rule goes last.
#define TARVEX_LINT_RULES(RULE)                                                \
  RULE(kUnreadableFile, "TL001", "unreadable-file", kError,                    \
       "A registry or definition file cannot be opened or read.")              \
  RULE(kRegistryCodeShared, "TL101", "registry-code-shared", kError,           \
       "Two facilities have the same code, so their error codes collide.")     \
  RULE(kRegistryNameRedefined, "TL102", "registry-name-redefined", kError,     \
       "A registry name is defined again with another code; tarvex reads "     \
       "only the first.")                                                      \
  RULE(kRegistryNameRepeated, "TL103", "registry-name-repeated", kWarning,     \
       "A registry name is defined again with the same code.")                 \
  RULE(kRegistryLocalEntryUnread, "TL104", "registry-local-entry-unread",      \
       kWarning,                                                               \
       "A local registry entry is never read: the main registry defines "      \
       "the name.")                                                            \
  RULE(kRegistryCodeNotANumber, "TL105", "registry-code-not-a-number", kError, \
       "A registry code is not a decimal number from -32768 to 32767.")        \
  RULE(kRegistryCodeMinusOne, "TL106", "registry-code-minus-one", kError,      \
       "A registry code reads as -1, which tarvex takes as not found.")        \
  RULE(kRegistryEntryCutShort, "TL107", "registry-entry-cut-short", kWarning,  \
       "A '.define' entry is cut short by the end of the file.")               \
  RULE(kRegistryCommentWord, "TL108", "registry-comment-word", kNote,          \
       "A registry word looks like a comment, but is read like any other.")    \
  RULE(kNoFacility, "TL201", "no-facility", kError,                            \
       "A definition file has no '.facility' directive.")                      \
  RULE(kFacilityWithoutNames, "TL202", "facility-without-names", kError,       \
       "A '.facility' directive lacks its long or short name.")                \
  RULE(kSeverityBeforeFacility, "TL203", "severity-before-facility", kError,   \
       "A '.severity' directive comes before any '.facility'.")                \
  RULE(kCodeLineBeforeSeverity, "TL204", "code-line-before-severity", kError,  \
       "A code line comes before any '.severity' of its facility.")            \
  RULE(kTooManyCodes, "TL205", "too-many-codes", kError,                       \
       "A facility has more error codes than a facility holds.")               \
  RULE(kFacilityNotInRegistry, "TL206", "facility-not-in-registry", kError,    \
       "A facility's long name is not in the registry.")                       \
  RULE(kEmptyTable, "TL301", "empty-table", kError,                            \
       "A facility has no code lines, so its table is an empty array.")        \
  RULE(kFacilityCodeOutsideArray, "TL302", "facility-code-outside-array",      \
       kError,                                                                 \
       "A facility code is negative or not below the facility array's "        \
       "size.")                                                                \
  RULE(kTextNotAString, "TL303", "text-not-a-string", kError,                  \
       "A message text is neither string literals nor one identifier.")        \
  RULE(kMissingText, "TL304", "missing-text", kError,                          \
       "A code line has no message text.")                                     \
  RULE(kTextTrigraph, "TL305", "text-trigraph", kError,                        \
       "A message text holds a trigraph, which -std=c99 replaces.")            \
  RULE(kLongNameBreaksString, "TL306", "long-name-breaks-string", kError,      \
       "A long name holds a double quote, a backslash or a trigraph, which "   \
       "break the init routine's string literal.")                             \
  RULE(kLongNameClosesComment, "TL307", "long-name-closes-comment", kError,    \
       "A long name holds '*/', which closes the comment that names it.")      \
  RULE(kShortNameNotIdentifier, "TL308", "short-name-not-identifier", kError,  \
       "A short name does not make C identifiers.")                            \
  RULE(kErrorNameNotIdentifier, "TL309", "error-name-not-identifier", kError,  \
       "An error name does not make a C identifier with the short name.")      \
  RULE(kErrorNameRepeated, "TL310", "error-name-repeated", kError,             \
       "An error name is defined twice in one facility.")                      \
  RULE(kFacilityInTwoFiles, "TL311", "facility-in-two-files", kError,          \
       "Two files define the same facility.")                                  \
  RULE(kSameOutputs, "TL312", "same-outputs", kError,                          \
       "Two files would write the same outputs.")                              \
  RULE(kBaseNameErrors, "TL313", "base-name-errors", kError,                   \
       "A base name 'errors' makes a header that hides the run-time "          \
       "library's errors.h.")                                                  \
  RULE(kOverwritesForeignFile, "TL401", "overwrites-foreign-file", kWarning,   \
       "tarvex would overwrite a file that it did not write.")                 \
  RULE(kOutputsElsewhere, "TL402", "outputs-elsewhere", kWarning,              \
       "The base name is empty, so the outputs would be the hidden files .h "  \
       "and .c.")                                                              \
  RULE(kConversionsMismatch, "TL403", "conversions-mismatch", kWarning,        \
       "A message text's printf conversions do not match its argument "        \
       "word.")                                                                \
  RULE(kUnknownSeverity, "TL404", "unknown-severity", kWarning,                \
       "An unknown severity name is taken as SUCCESS.")                        \
  RULE(kUnknownDirective, "TL405", "unknown-directive", kWarning,              \
       "An unknown directive is ignored.")                                     \
  RULE(kArgumentWordBreaksString, "TL406", "argument-word-breaks-string",      \
       kWarning, "An argument word holds a double quote or backslash.")        \
  RULE(kGuardNotIdentifier, "TL407", "guard-not-identifier", kWarning,         \
       "The include guard made from the file name is not a C identifier.")     \
  RULE(kSecondFacility, "TL408", "second-facility", kError,                    \
       "A second '.facility' directive in a file: the header opens a "         \
       "second include guard that nothing closes, and the source holds "       \
       "only the last facility's table.")                                      \
  RULE(kTextCarriageReturn, "TL314", "text-carriage-return", kError,           \
       "A message text holds a carriage return inside a string literal.")      \
  RULE(kTextUniversalName, "TL315", "text-universal-name", kError,             \
       "A message text holds a universal character name that C99 refuses.")    \
  RULE(kBaselineFacilityCodeChanged, "TL501",                                  \
       "baseline-facility-code-changed", kError,                               \
       "A facility's registry code differs from the baseline's, which "        \
       "changes every error code of it.")                                      \
  RULE(kBaselinePrefixChanged, "TL502", "baseline-prefix-changed", kError,     \
       "A facility's short name differs from the baseline's, which changes "   \
       "every macro name of it.")                                              \
  RULE(kBaselineCodeMoved, "TL503", "baseline-code-moved", kError,             \
       "A macro name of the baseline has another code: a code line was "       \
       "inserted or removed above it.")                                        \
  RULE(kBaselineNameGone, "TL504", "baseline-name-gone", kError,               \
       "A macro name of the baseline is defined no more.")                     \
  RULE(kBaselineCodeReused, "TL505", "baseline-code-reused", kError,           \
       "A code of the baseline now belongs to a new name.")                    \
  RULE(kBaselineArgsChanged, "TL506", "baseline-args-changed", kError,         \
       "A code's argument word differs from the baseline's.")                  \
  RULE(kBaselineFacilityGone, "TL507", "baseline-facility-gone", kError,       \
       "A facility of the baseline is defined in none of the files given "     \
       "(with --baseline-all).")                                               \
  RULE(kBaselineSeverityChanged, "TL508", "baseline-severity-changed",         \
       kWarning, "A code's severity differs from the baseline's.")             \
  RULE(kBaselineConversionsChanged, "TL509", "baseline-conversions-changed",   \
       kWarning,                                                               \
       "A code's text has other printf conversions than the baseline's.")      \
  RULE(kBaselineUnrelated, "TL510", "baseline-unrelated", kError,              \
       "None of the baseline's facilities is defined in the files given "      \
       "(unless --baseline-partial).")                                         \
  RULE(kCodeReadsAsSuccess, "TL409", "code-reads-as-success", kWarning,        \
       "An error's code is 0, which reads as success, and its severity is "    \
       "not SUCCESS.")                                                         \
  RULE(kTextEscapeRefused, "TL316", "text-escape-refused", kError,             \
       "A message text holds a hex escape without digits, or a hex or "        \
       "octal escape whose value does not fit a char, which compilers "        \
       "refuse.")                                                              \
  RULE(kTextEscapeUnknown, "TL410", "text-escape-unknown", kWarning,           \
       "A message text holds an escape that C does not know.")                 \
  RULE(kTextNotUtf8, "TL411", "text-not-utf8", kWarning,                       \
       "A message text holds bytes that are not UTF-8.")                       \
  RULE(kNameDefinedTwice, "TL317", "name-defined-twice", kError,               \
       "A name that the outputs of the files define is defined twice: a "      \
       "macro with another value, or a macro that replaces a function or "     \
       "table.")                                                               \
  RULE(kNameDefinedAgainAlike, "TL412", "name-defined-again-alike", kWarning,  \
       "A macro that the outputs define twice, with the same value.")          \
  RULE(kRegistryDefineMisspelt, "TL109", "registry-define-misspelt", kWarning, \
       "A registry word is close to '.define' but is not it, so the entry it " \
       "seems to start is not read.")                                          \
  RULE(kByteOrderMark, "TL318", "byte-order-mark", kError,                     \
       "A definition file begins with a UTF-8 byte-order mark, which tarvex "  \
       "reads as part of its first line and refuses.")                         \
  RULE(kNoteMisplaced, "TL413", "note-misplaced", kWarning,                    \
       "A '.doc' or '.url' line before any '.facility', or a '.deprecated' "   \
       "line before a facility's first code line, belongs to nothing.")        \
  RULE(kUrlUnknownPlaceholder, "TL414", "url-unknown-placeholder", kWarning,   \
       "A link template holds a placeholder other than {name}, {code} and "    \
       "{facility}.")                                                          \
  RULE(kDocEmpty, "TL415", "doc-empty", kWarning,                              \
       "A '.doc' line without text.")                                          \
  RULE(kCodeWithoutDoc, "TL416", "code-without-doc", kWarning,                 \
       "A code that no '.doc' line explains (with --want-docs).")

enum class Rule {
#define TARVEX_LINT_RULE_ENUMERATOR(rule, id, name, kind, summary) rule,
  TARVEX_LINT_RULES(TARVEX_LINT_RULE_ENUMERATOR)
#undef TARVEX_LINT_RULE_ENUMERATOR
};

struct RuleInfo {
  const char* id;    // stable: what CI tools key their results by
  const char* name;  // readable, also stable
  Kind kind;
  const char* summary;
};
const RuleInfo& rule_info(Rule rule);
// Rules are numbered from 0 in enum order.
std::size_t rule_count();

// A file is named by its index in the report, so a diagnostic costs the same
// whatever the length of its path.
// Columns are 1-based bytes of the line: `column` the first byte of what
// the diagnostic is about, `end_column` one past its last; both 0 where it
// is about the line as a whole.
struct Place {
  int file;
  LineNo line;
  std::uint32_t column = 0;
  std::uint32_t end_column = 0;
};

// The place of `word`, a view into `text`, which is on `line` of the file:
// its columns from the start of that line; an empty word has none.
Place place_in(std::string_view text, int file, LineNo line,
               std::string_view word);

// What the linter suggests in place of what stands at `at`: `replacement`
// for the bytes from its column to its end column, which may be the same
// column, where the replacement is inserted.
struct Fix {
  Place at;
  std::string replacement;
};

struct Note {
  Place at;
  std::string text;
};

struct Diagnostic {
  Place at;
  Rule rule;  // which says how grave it is
  std::string text;
  std::vector<Note> notes;
  std::size_t seq;  // orders the diagnostics of one line
  // What it is about, as code scanning tracks it from run to run: a
  // facility's long name, "facility/NAME" for a code line, a registry name;
  // empty for the file as a whole.
  std::string subject;
  std::optional<Fix> fix;
};

// Where a report goes, in one of the formats below.
class DiagnosticWriter {
 public:
  virtual ~DiagnosticWriter() = default;
  virtual void diagnostic(const std::string& path, const Diagnostic& d) = 0;
  // `count` more diagnostics of the file were dropped.
  virtual void dropped(const std::string& path, std::size_t count) = 0;
  // After the last one.
  virtual void finish() = 0;
};

// Collects diagnostics and writes them sorted by file and line, those of a
// line in the order they were added. Of each file it keeps only the first
// `limit` (0: all) and says how many more there were, so a broken file of
// millions of lines costs little memory.
class Report {
 public:
  int file(const std::string& path);
  const std::string& path(int file) const { return paths_[file]; }
  // The diagnostic is as grave as its rule says.
  Diagnostic& add(Place at, Rule rule, std::string text);
  void set_limit(std::size_t limit) { limit_ = limit; }
  // While muted, diagnostics are counted nowhere and dropped (see Muted).
  void mute(bool muted) { muted_ = muted; }
  // The subject of the diagnostics added from now on; the one before.
  std::string swap_subject(std::string subject) {
    std::string before = std::move(subject_);
    subject_ = std::move(subject);
    return before;
  }
  // A part of the subject that the diagnostics added from now on are about,
  // "subject/part", or none; the view is read only as one is added, and
  // stays valid while it is in force. A line's name is set so for each
  // line, and "subject/part" made only for the few lines that have
  // diagnostics.
  void set_subject_part(std::optional<std::string_view> part) {
    subject_part_ = part;
  }
  std::optional<std::string_view> subject_part() const { return subject_part_; }
  std::size_t errors() const { return errors_; }
  std::size_t warnings() const { return warnings_; }
  // Hands every diagnostic kept to `out`, sorted by file and line.
  void print(DiagnosticWriter& out);

 private:
  struct FileDiagnostics {
    std::vector<Diagnostic> kept;
    std::size_t dropped = 0;
  };
  void trim(FileDiagnostics& d) const;
  void print_file(int file, DiagnosticWriter& out);

  std::vector<std::string> paths_;
  std::map<std::string, int> index_;
  std::vector<FileDiagnostics> files_;
  std::size_t limit_ = 0;
  std::size_t added_ = 0;
  std::size_t errors_ = 0;
  std::size_t warnings_ = 0;
  bool muted_ = false;
  std::string subject_;
  std::optional<std::string_view> subject_part_;
  // While muted, what add() hands back for the caller's notes and fix,
  // replaced by the next one.
  Diagnostic muted_diagnostic_{};
};

extern Report report;

// Mutes the report for as long as it lives, when `muted`.
class Muted {
 public:
  explicit Muted(bool muted) { report.mute(muted); }
  ~Muted() { report.mute(false); }
  Muted(const Muted&) = delete;
  Muted& operator=(const Muted&) = delete;
};

// While it lives, the diagnostics added are about `subject`.
class Subject {
 public:
  explicit Subject(std::string subject)
      : outer_(report.swap_subject(std::move(subject))),
        outer_part_(report.subject_part()) {
    report.set_subject_part(std::nullopt);
  }
  ~Subject() {
    report.swap_subject(std::move(outer_));
    report.set_subject_part(outer_part_);
  }
  Subject(const Subject&) = delete;
  Subject& operator=(const Subject&) = delete;

 private:
  std::string outer_;
  std::optional<std::string_view> outer_part_;
};

// "path:line: error: text" lines, as compilers write them.
std::unique_ptr<DiagnosticWriter> gnu_writer(std::FILE* strm);

std::string in_quotes(std::string_view s);
// A severity as a message names it: the word it is written with, then the
// number tarvex takes it for, unless the word is that number.
std::string severity_shown(std::string_view word, int code);
// The two hex digits of a byte, in lower case or, `upper`, in upper case.
void append_hex(std::string& out, unsigned char byte, bool upper = false);
// The value of a hex digit; -1 for a character that is none.
int hex_digit(char c);
// The three octal digits of a byte, as a C escape writes them after its
// backslash.
inline void append_octal(std::string& out, unsigned char byte) {
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}
// The value of an octal digit; -1 for a character that is none.
int octal_digit(char c);
// The length of the valid UTF-8 sequence that starts at s[i], or 0 where
// none does.
std::size_t utf8_sequence(std::string_view s, std::size_t i);
bool is_identifier(std::string_view s);
// Whether `a` becomes `b` in at most two edits (a byte inserted, removed,
// changed, or two next to each other swapped), bytes compared regardless of
// case.
bool near_miss(std::string_view a, std::string_view b);
// As the catalogue writes a string: UTF-8, a byte that begins no valid
// sequence taken as U+FFFD.
std::string as_catalogued(std::string_view s);
// `s` as a JSON string, quotes included: escaped where JSON wants it, and a
// byte that begins no valid UTF-8 sequence as U+FFFD.
void append_json_string(std::string& out, std::string_view s);
// A code's "deprecated" field, as the catalogue's JSON and --explain write
// it: true, or the name of its replacement; nothing when it is not.
void append_json_deprecated(std::string& out,
                            const std::optional<std::string>& deprecated);

// What may stand between the string literals of a code line's text and
// after them.
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
// `s` without the blanks that end it.
inline std::string_view trim_right(std::string_view s) {
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}
// The bytes below the space and DEL, which every format that writes text
// escapes its own way.
inline bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }
// Printable ASCII but the quote and the backslash: what a double-quoted
// string of JSON, Rust or Python writes as it stands, and most of any text.
inline bool is_unquoted(unsigned char c) {
  return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
}

// Which bytes C takes in an identifier, and which of them may start one.
inline bool is_identifier_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool is_identifier_char(char c) {
  return is_identifier_start(c) || (c >= '0' && c <= '9');
}

// What C99 or a compiler refuses in the contents of a string literal that
// the scanner lets through: a carriage return; a universal character name
// with too few digits or that names a basic character, a surrogate or no
// character at all; a hex escape without digits, and a hex or octal escape
// whose value does not fit a char. Else what gcc or clang warn of: an escape
// C does not know ('\e' among them), bytes that are not UTF-8. The first
// error, or else the first warning.
struct LiteralProblem {
  Rule rule;
  std::string text;
  // The bytes of the contents it is about.
  std::size_t start = 0;
  std::size_t size = 0;
};

// The string literal whose contents start at text[start], read once: where
// the quote that closes it stands (npos where none does), and the problem
// of its contents, if any.
struct LiteralRead {
  std::size_t end;
  std::optional<LiteralProblem> problem;
};
LiteralRead read_literal(std::string_view text, std::size_t start);

// Whether `text` is C string literals with blanks between and after them,
// which C joins into one, rather than anything else (a macro, a literal not
// closed); `literal` is given the contents of each as written, a backslash
// and the character it escapes included, with their problem, and what it
// was given counts only when the answer is true. Only an unescaped quote
// closes a literal.
template <class Literal>
bool string_literals(std::string_view text, Literal literal) {
  bool any = false;
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i == text.size()) break;
    if (text[i] != '"') return false;
    std::size_t start = ++i;
    LiteralRead read = read_literal(text, start);
    if (read.end == std::string_view::npos) return false;
    literal(text.substr(start, read.end - start), read.problem);
    i = read.end + 1;
    any = true;
  }
  return any;
}

// A table of names from the files read: ordered, so that no set of names
// can make it slow, and at these sizes as fast as a hash table.
template <class Value>
using NameMap = std::map<std::string_view, Value>;

// The whole file, or nothing after an error at its line 1 saying why. A
// text held for the path is read in place of the file.
std::optional<std::string> read_file(const std::string& path);
// Holds `text` for the file at `path` (an editor's unsaved buffer), or with
// none lets the file be read again. Paths are compared made absolute.
void hold_text(const std::string& path, std::optional<std::string> text);

// The registry. Names are views into the registry texts it keeps.
struct Entry {
  std::string_view name;
  int code;
  Place at;
};

// One registry file, with the first entry of each name, which is the one a
// lookup reads.
struct RegistryFile {
  std::string path;
  bool exists = false;
  int file = 0;  // in the report
  // Held by pointer, so that the names, which view it, stay valid when the
  // registry moves.
  std::unique_ptr<const std::string> text;
  RegistryNames names;
  Entry entry(const RegistryEntry& e) const {
    return {as_c_string(e.name), code_value(e.code),
            place_in(*text, file, e.line, as_c_string(e.name))};
  }
  // The first entry of the name, whatever its code.
  std::optional<Entry> find(std::string_view name) const;
};

struct Registry {
  RegistryFile main;
  RegistryFile local;
  // The entry the generator's lookup uses for a long name, if any.
  std::optional<Entry> find(std::string_view longname) const;
  // Every facility the lookup gives each of the codes.
  std::map<int, std::vector<Entry>> with_codes(
      const std::set<int>& codes) const;
  // The files a lookup reads, for messages.
  std::string describe() const;
};

// Reads and checks both registry files of `dir`. With `quiet`, only a file
// that cannot be read is reported.
Registry read_registry(const std::string& dir, bool quiet);

// What a caller of DefinitionRun::lint() is shown as the checks read a
// file: each facility directive with both names, and each code line of a
// facility after a '.severity'. The views point into the text of the file,
// which lint() hands back, and stay valid as long as the caller keeps it.
struct FacilityRecord {
  std::string_view longname;
  std::string_view shortname;
  Place at;
};
struct CodeRecord {
  std::string_view longname;  // of its facility
  std::string_view shortname;
  std::size_t number;  // within its facility, from 0
  // The macro name is the facility's short name followed by the line's.
  std::string_view name;
  std::string_view args;      // empty for none
  std::string_view written;   // the message text, trailing blanks included
  std::string_view severity;  // the word of the '.severity' line above
  Place at;
};
// An explanation, a link or a deprecation: the '.doc', '.url' and
// '.deprecated' lines, which tarvex ignores and the catalogue carries. It
// belongs to the facility's latest code, or to the facility before its first.
enum class NoteKind { kDoc, kUrl, kDeprecated };
struct NoteRecord {
  NoteKind kind;
  std::string_view text;  // the rest of the line, outer blanks trimmed
  bool of_code;
  Place at;
};
// A caller subscribes to any of them; an empty one is not called.
struct RecordSinks {
  std::function<void(const FacilityRecord&)> facility;
  std::function<void(const CodeRecord&)> code;
  std::function<void(const NoteRecord&)> note = {};  // may be left out
};

// Where tarvex writes each file's outputs, as the build runs it.
enum class Placement {
  kUnknown,  // not said: every build rule runs tarvex with -o, so the
             // outputs are named so, and where they go is not judged
  kInto,     // -C: into rundir, as tarvex -o rundir writes them
  kBeside,   // --beside: beside each file, as tarvex -o <its directory>
};

struct LintSettings {
  std::string regdir = default_registry();
  Placement placement = Placement::kUnknown;
  std::string rundir;  // with Placement::kInto
  long max_facilities = TARVEX_MAX_FACILITIES;
  // Only files that cannot be read are reported.
  bool quiet = false;
  // tarvex runs with -n, so the sources define the tables of names too.
  bool with_names = false;
  // Each code line wants a '.doc' line that explains its code.
  bool want_docs = false;
};

// Standard output as the program found it. start_run() opens a closed one on
// /dev/null, where whatever is written goes nowhere, so what was closed at
// the start counts as never written: note_standard_output() looks before
// start_run(), standard_output_open() says what it saw, and
// standard_output_written() says whether everything that put_standard_output()
// wrote reached a standard output that was open.
void note_standard_output();
bool standard_output_open();
bool standard_output_written();
// Writes `text` to standard output unbuffered, through the generator's own
// write path; false once a write has failed, after which nothing more is
// written.
bool put_standard_output(std::string_view text);
void put_standard_error(std::string_view text);
// The next line of standard input, without its newline; `ended` says whether
// a newline ended it. False at the end of the input.
bool read_input_line(std::string& line, bool& ended);

// The command line of tarvex-lint and tarvex-catalog: options before the
// files, an option that takes a value as tarvex takes one (joined to it,
// "--name=value" for a long one, or the next argument), --help, --version
// and "--" alike, and a wrong command line refused with status 2.
struct OptionRow {
  const char* name;  // "-R", "--format"
  enum Kind { kFlag, kValue, kWords } kind = kFlag;
  // Said when a kValue has none, or a kWords no word.
  const char* missing = nullptr;
  // Takes the option with its value (kValue) or each word (kWords); returns
  // what is wrong with it, empty when nothing.
  std::function<std::string(const char* value)> take;
  // kWords: whether an argument is one of the option's words.
  bool (*is_word)(const std::string& arg) = nullptr;
};

struct CommandLine {
  const char* program;  // "tarvex-lint"
  const char* version;  // the line --version prints
  const char* usage;
  std::function<void()> print_help;
  std::vector<OptionRow> options;
  // What is wrong with the options taken together and the files, once all
  // are taken; empty when nothing. None: nothing to check.
  std::function<std::string(const std::vector<std::string>& files)> check =
      nullptr;
};

// The definition files of a command line, or the exit status of a run that
// ends there (--help, --version, a wrong command line).
struct ParsedLine {
  std::vector<std::string> files;
  std::optional<int> status;
};
ParsedLine parse_command_line(const CommandLine& line, int argc, char** argv);
// Reports a wrong command line; returns its status, 2.
int usage_error(const CommandLine& line, const std::string& problem);
// The status of a run whose standard output is done: 1, said, when it
// could not be written.
int output_status(const CommandLine& line);

// The options of how files are read, which every program that reads them
// through DefinitionRun takes alike: -R (also -r) and --max-facilities.
std::vector<OptionRow> read_options(LintSettings& s);
// Why `path` is no directory for -C to name, or empty.
std::string run_directory_problem(const char* path);

// Checks the definition files of one command line, also against each other.
class DefinitionRun {
 public:
  DefinitionRun(const LintSettings& settings, const Registry& reg)
      : settings_(settings), reg_(reg) {}
  // Checks the file an argument names, showing its records to `sinks`; the
  // reader that holds the text they view, or null where the file was not
  // read (or was read before).
  std::unique_ptr<LineReader> lint(const std::string& arg,
                                   const RecordSinks& sinks = {});

 private:
  friend class DefinitionChecker;
  // The checks of what tarvex would write for the argument, at its line 1.
  void check_outputs(const FileNames& out, int file);
  // Reports a byte-order mark that starts the text and takes it off; how
  // many bytes it took.
  std::uint32_t check_byte_order_mark(std::string& text, int file);

  // A name that the outputs define: a macro, with its value where it has
  // one, or a function or table. The sources' tables of names are static,
  // seen by their own source alone.
  struct Definition {
    Place at;
    std::size_t facility;  // counted across the run
    enum class Made { kFacility, kCodeLine, kGuard } made;
    // For messages; the guard's is made from its name, after its header.
    const char* what;
    bool macro;
    std::optional<long> value;  // of a macro, but the guard, which has none
    bool source_only = false;
    // What the definition of `name` is, and that with a macro's value.
    std::string what_is(const std::string& name) const;
    std::string described(const std::string& name) const;
  };
  // Reports a name that the outputs of the files read define again, at the
  // second definition. Some have rules of their own: two code lines of a
  // facility, two files of one output (and so one include guard), and two
  // facilities of one short name, reported once at the facility.
  void define(const std::string& name, const Definition& d);
  using Definitions = std::map<std::string, Definition>;
  // The first definition of the name, and whether it is `d`, which it is
  // when the name had none.
  std::pair<Definitions::iterator, bool> enter(const std::string& name,
                                               const Definition& d);
  // Reports `d` as define() does, `first` being the name's first definition.
  void check_again(const std::string& name, const Definition& first,
                   const Definition& d);
  // The number of a new facility; reports a short name that another has.
  std::size_t new_facility(const std::string& shortname,
                           const std::string& longname, Place at);

  const LintSettings& settings_;
  const Registry& reg_;
  Definitions defined_;
  // Of each facility by its number, and the first of each short name.
  std::vector<std::string> prefixes_;
  std::map<std::string, std::pair<Place, std::string>> by_prefix_;
  std::map<std::string, Place> outputs_;     // by header path
  std::map<std::string, Place> facilities_;  // by long name
  // The files already read with the header each writes: by identity, or
  // by name where a file has none.
  std::set<std::pair<FileId, std::string>> ids_;
  std::set<std::pair<std::string, std::string>> names_;
};

// An error code from a command line: decimal, or hexadecimal after 0x, and
// nothing else, white space neither.
std::optional<long> parse_code(const std::string& word);
// Whether --explain takes the word: a code, or a macro name that names no
// definition file (fileio for fileio.err stays a file).
bool is_question(const std::string& word);
// What --explain reads besides the registry and the definition files, and
// how it answers.
struct ExplainSettings {
  std::vector<std::string> catalogues;  // JSON catalogues given by name
  bool json = false;                    // one JSON document for tools
};
// Answers --explain for each code or macro name, or for the words of each
// line of standard input when the one question is "-"; the exit status.
int explain(const LintSettings& settings, const ExplainSettings& how,
            const std::vector<std::string>& questions,
            const std::vector<std::string>& files);

// What one or more C string literals with blanks between them denote, as C
// joins and decodes them, up to a NUL; nothing when `written` is anything
// else.
std::optional<std::string> literal_text(std::string_view written);
// What most texts are: one literal with nothing to decode, whose text is
// what its quotes hold; nothing for any other.
std::optional<std::string_view> plain_literal(std::string_view written);
// The letter of the C escape that stands for `c` (n for a newline, \\ for a
// backslash), or NUL where it has none.
char c_escape_letter(char c);
// The UTF-8 bytes of the code point cp.
void put_utf8(std::string& out, std::uint32_t cp);

// One printf conversion of a text: from its '%' to past its conversion
// character (or the end of the text), position, flags, width, precision and
// length modifiers between. "%%" is none.
struct Conversion {
  std::size_t start;
  std::string_view spelled;
};
// The conversions of `text` in order. With `escaped`, `text` is the
// contents of string literals as written, where a backslash takes the next
// character with it, but for a '%', which C keeps after an unknown escape.
std::vector<Conversion> printf_conversions(std::string_view text, bool escaped);
// What a conversion takes of the arguments: its position, a '*' for a width
// or precision read from one, its length modifiers and its letter; flags
// and the digits of widths and precisions change the look, not the
// arguments, and are left out.
std::string conversion_arguments(std::string_view spelled);
// The argument word that a code line's message text, as written, wants:
// the one the linter suggests for its printf conversions. Nothing where the
// text is no string literals, or a conversion is none the run-time library
// formats, or their positions leave a gap.
std::optional<std::string> wanted_argument_word(std::string_view written);

#endif  // TARVEX_LINT_LINT_H
