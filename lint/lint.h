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

#include "tarvex.h"

enum class Kind { error, warning, note };
// As compilers write it, and as SARIF names the level.
const char* kind_name(Kind kind);

// Each kind of diagnostic, in the order of the rules table (rules.cc). Its
// identifier there is published and never given to another kind.
enum class Rule {
  unreadable_file,
  registry_code_shared,
  registry_name_redefined,
  registry_name_repeated,
  registry_local_entry_unread,
  registry_code_not_a_number,
  registry_code_minus_one,
  registry_entry_cut_short,
  registry_comment_word,
  no_facility,
  facility_without_names,
  severity_before_facility,
  code_line_before_severity,
  too_many_codes,
  facility_not_in_registry,
  empty_table,
  facility_code_outside_array,
  text_not_a_string,
  missing_text,
  text_trigraph,
  long_name_breaks_string,
  long_name_closes_comment,
  short_name_not_identifier,
  error_name_not_identifier,
  error_name_repeated,
  facility_in_two_files,
  same_outputs,
  base_name_errors,
  overwrites_foreign_file,
  outputs_elsewhere,
  conversions_mismatch,
  unknown_severity,
  unknown_directive,
  argument_word_breaks_string,
  guard_not_identifier,
  second_facility,
  text_carriage_return,
  text_universal_name,
  baseline_facility_code_changed,
  baseline_prefix_changed,
  baseline_code_moved,
  baseline_name_gone,
  baseline_code_reused,
  baseline_args_changed,
  baseline_facility_gone,
  baseline_severity_changed,
  baseline_conversions_changed,
  baseline_unrelated,
  code_reads_as_success,
  text_escape_refused,
  text_escape_unknown,
  text_not_utf8,
  name_defined_twice,
  name_defined_again_alike,
};

struct RuleInfo {
  Rule rule;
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
struct Place {
  int file;
  LineNo line;
  std::uint32_t column = 0;
  std::uint32_t end_column = 0;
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
  // False when a diagnostic at `at` would be dropped: then add() may be
  // given an empty text, which saves making it where millions are found.
  bool keeps(Place at) const;
  void set_limit(std::size_t limit) { limit_ = limit; }
  // While muted, diagnostics are counted nowhere and dropped (see Muted).
  void mute(bool muted) { muted_ = muted; }
  // The subject of the diagnostics added from now on; the one before.
  std::string swap_subject(std::string subject) {
    std::swap(subject, subject_);
    return subject;
  }
  std::size_t errors() const { return errors_; }
  std::size_t warnings() const { return warnings_; }
  // Hands every diagnostic kept to `out`, sorted by file and line.
  void print(DiagnosticWriter& out);

 private:
  struct FileDiagnostics {
    std::vector<Diagnostic> kept;
    std::size_t dropped = 0;
    // Once trimmed, whatever sorts after the last kept one goes at once.
    bool full = false;
    LineNo cutoff = 0;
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
  Diagnostic scratch_{};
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
      : outer_(report.swap_subject(std::move(subject))) {}
  ~Subject() { report.swap_subject(std::move(outer_)); }
  Subject(const Subject&) = delete;
  Subject& operator=(const Subject&) = delete;

 private:
  std::string outer_;
};

// "path:line: error: text" lines, as compilers write them.
std::unique_ptr<DiagnosticWriter> gnu_writer(std::FILE* strm);

std::string in_quotes(std::string_view s);
// The length of the valid UTF-8 sequence that starts at s[i], or 0 where
// none does.
std::size_t utf8_sequence(std::string_view s, std::size_t i);
bool is_identifier(std::string_view s);
// As the catalogue writes a string: UTF-8, a byte that begins no valid
// sequence taken as U+FFFD.
std::string as_catalogued(std::string_view s);
// `s` as a JSON string, quotes included: escaped where JSON wants it, and a
// byte that begins no valid UTF-8 sequence as U+FFFD.
void append_json_string(std::string& out, std::string_view s);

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

// Which bytes C takes in an identifier, and which of them may start one.
inline bool is_identifier_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool is_identifier_char(char c) {
  return is_identifier_start(c) || (c >= '0' && c <= '9');
}

// Whether `text` is C string literals with blanks between and after them,
// which C joins into one, rather than anything else (a macro, a literal not
// closed); `literal` is given the contents of each as written, a backslash
// and the character it escapes included, and what it was given counts only
// when the answer is true. Only an unescaped quote closes a literal.
template <class Literal>
bool string_literals(std::string_view text, Literal literal) {
  bool any = false;
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i == text.size()) break;
    if (text[i] != '"') return false;
    std::size_t start = ++i;
    for (; i < text.size() && text[i] != '"'; ++i)
      if (text[i] == '\\') ++i;
    if (i >= text.size()) return false;
    literal(text.substr(start, i - start));
    ++i;
    any = true;
  }
  return any;
}

// What C99 or a compiler refuses in the contents of a string literal that
// the scanner lets through: a carriage return; a universal character name
// with too few digits or that names a basic character, a surrogate or no
// character at all; a hex escape without digits, and a hex or octal escape
// whose value does not fit a char. Else what gcc or clang warn of: an escape
// C does not know ('\e' among them), bytes that are not UTF-8. The first
// error, or else the first warning; none where the contents are fine.
struct LiteralProblem {
  Rule rule;
  std::string text;
};
std::optional<LiteralProblem> literal_problem(std::string_view contents);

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
    return {as_c_string(e.name), code_value(e.code), {file, e.line}};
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
// A caller subscribes to either or both; an empty one is not called.
struct RecordSinks {
  std::function<void(const FacilityRecord&)> facility;
  std::function<void(const CodeRecord&)> code;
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
};

// Standard output as the program found it. start_run() opens a closed one on
// /dev/null, where whatever is written goes nowhere, so what was closed at
// the start counts as never written: note_standard_output() looks before
// start_run(), standard_output_open() says what it saw, and
// standard_output_written() flushes std::cout and says whether everything
// written reached a standard output that was open.
void note_standard_output();
bool standard_output_open();
bool standard_output_written();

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
};

// Puts the definition files into `files`; the exit status of a run that
// ends here (--help, --version, a wrong command line).
std::optional<int> parse_command_line(const CommandLine& line, int argc,
                                      char** argv,
                                      std::vector<std::string>& files);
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

  // A name that the outputs define: a macro, with its replacement text, or
  // a function or table. The sources' tables of names are static, seen by
  // their own source alone.
  struct Definition {
    Place at;
    std::size_t facility;  // counted across the run
    std::string what;      // for messages
    std::optional<std::string> macro;
    enum class Made { kFacility, kCodeLine, kGuard } made;
    bool source_only = false;
  };
  // Reports a name that the outputs of the files read define again, at the
  // second definition. Some have rules of their own: two code lines of a
  // facility, two files of one output (and so one include guard), and two
  // facilities of one short name, reported once at the facility.
  void define(const std::string& name, Definition d);
  // The number of a new facility; reports a short name that another has.
  std::size_t new_facility(const std::string& shortname,
                           const std::string& longname, Place at);

  const LintSettings& settings_;
  const Registry& reg_;
  std::map<std::string, Definition> defined_;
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
// Answers --explain for each code or macro name; the exit status.
int explain(const LintSettings& settings,
            const std::vector<std::string>& questions,
            const std::vector<std::string>& files);

// What one or more C string literals with blanks between them denote, as C
// joins and decodes them, up to a NUL; nothing when `written` is anything
// else.
std::optional<std::string> literal_text(std::string_view written);
// The letter of the C escape that stands for `c` (n for a newline, \\ for a
// backslash), or NUL where it has none.
char c_escape_letter(char c);
// The UTF-8 bytes of the code point cp.
void put_utf8(std::string& out, std::uint32_t cp);

#endif  // TARVEX_LINT_LINT_H
