// tarvex: for every error definition file on the command line, writes a C
// header of #defines and a C source with the error table and init routine.
// This file is the driver (command line and per-file cycle), the definition
// reader and the facility registry lookup.
#include "core.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ErrFac.h"

namespace {

// The state of the cycle that is running: the names derived from one file
// argument and the three open streams.
struct Cycle : FileNames {
  InStream cmdstrm;
  std::optional<FileStamp> cmdstamp;  // as the definition file was opened
  OutStream hstrm;
  OutStream cstrm;
};
Cycle cycle;

// The options: the registry directory (none: the platform's default), and
// the directory the outputs go to (none: the names of the argument itself).
const char* regdirname = nullptr;
const char* outdir = nullptr;
// -n: the table sources name their codes.
bool with_names = false;
// -p: the init routines have prototypes and C linkage.
bool with_prototypes = false;
// -u: an output whose new content is its old is left as it is.
bool keep_unchanged = false;
// start_run() opens a closed standard output on /dev/null, where --help
// would seem to succeed.
bool stdout_closed = false;

// The reader's state belongs to one definition file, so no file writes under
// an earlier file's facility. The records view the file's text, which is
// therefore held here beside them and released after them.
struct Reader {
  // Held by pointer: moving an optional of it here makes GCC's sanitizer
  // builds warn of a string used uninitialised.
  std::unique_ptr<LineReader> lines;
  bool new_facility = false;
  bool new_severity = false;
  int severity = 0;
  std::int32_t errorcount = 0;
  std::unique_ptr<ErrorFacility> errfacility;
};
Reader reader;

// Everything a cycle holds, the driver's names and streams and the reader's
// state, starts afresh with every cycle and is released at its end.
void reset_cycle() {
  cycle = Cycle();
  reader = Reader();
}

// Facility registry.

// What was read of one registry file, the first entry of each name, kept for
// the next lookup in it as long as the file stays as it was.
struct KeptRegistry {
  std::optional<FileStamp> stamp;
  std::string text;
  RegistryNames names;  // views into `text`
};
KeptRegistry kept_registries[std::size(REGISTRY_FILES)];

std::string registry_path(std::size_t i) {
  return (regdirname ? std::string(regdirname) : default_registry()) +
         REGISTRY_FILES[i];
}

// A file whose stamp cannot be had is read every time.
bool is_unchanged(const KeptRegistry& kept,
                  const std::optional<FileStamp>& stamp) {
  return stamp && kept.stamp == stamp;
}

// Every lookup opens the file, with its trace line and its failures; only
// the reading is saved.
const RegistryEntry* registry_entry(KeptRegistry& kept, const std::string& path,
                                    const std::string& facname) {
  std::optional<FileStamp> stamp;
  InStream strm = open_istream(path, &stamp);
  if (!is_unchanged(kept, stamp)) {
    kept.names = RegistryNames();
    kept.text = read_stream(strm.get(), path, stamp);
    kept.stamp = stamp;
    kept.names = RegistryNames(kept.text);
  }
  return kept.names.find(facname);
}

int facility_code(const std::string& facname) {
  const RegistryEntry* e = look_up([&facname](std::size_t i) {
    return registry_entry(kept_registries[i], registry_path(i), facname);
  });
  if (!e) fatal("facility: " + facname + " not found\n");
  return code_value(e->code);
}

// Definition reader.

// Reads its words from gettok's place in the line, which split_directive()
// left after the keyword: it runs only from directive_line().
void facility_directive() {
  reader.new_facility = true;
  reader.new_severity = false;
  std::string longname = gettok(nullptr, WORD_DELIMS);
  if (longname.empty()) fatal(" Missing longname for .facility\n");
  std::string shortname = gettok(nullptr, WORD_DELIMS);
  if (shortname.empty()) fatal(" Missing shortname for .facility\n");
  long code = facility_code(longname);
  // The code indexes the run-time library's facility array.
  if (code < 0)
    fatal("facility: " + longname + " has the negative code " +
          std::to_string(code) + " in the registry\n");
  reader.errfacility = std::make_unique<ErrorFacility>(longname, shortname,
                                                       code, cycle.basename);
  // Room for every line left at once: the list then grows at most once a
  // facility, not a dozen times with a copy of the records each time.
  reader.errfacility->resize(std::min(MAX_CODES, reader.lines->lines_left()));
  if (with_names) reader.errfacility->errnames.emplace();
  reader.errfacility->prototypes = with_prototypes;
  const ErrorFacility& fac = *reader.errfacility;
  fac.h_init(cycle.hstrm->stream());
  fac.h_define(cycle.hstrm->stream(), "FACILITY", fac.code());
  reader.errorcount = static_cast<std::int32_t>(fac.code() * (1 << FAC_SHIFT));
  fac.h_define(cycle.hstrm->stream(), "FIRSTERROR", reader.errorcount);
}

// As facility_directive(), from the place split_directive() left.
void severity_directive() {
  if (!reader.new_facility) fatal("tarvex> missing facility definition\n");
  reader.new_severity = true;
  reader.severity = severity_code(gettok(nullptr, WORD_DELIMS));
}

void directive_line(char* buf) {
  trace(std::string(buf) + "\n");
  // Leaves gettok in the line after the keyword, where the directive's
  // own words are read from.
  Keyword keyword = split_directive(buf).kind;
  if (keyword == Keyword::kFacility)
    facility_directive();
  else if (keyword == Keyword::kSeverity)
    severity_directive();
}

// A code line: the name, then an argument word unless the rest begins with a
// double quote, then the message text as written.
void code_line(char* buf) {
  if (!reader.new_severity) fatal("Missing severity definition\n");
  ErrorFacility& fac = *reader.errfacility;
  if (fac.size() >= MAX_CODES)
    fatal("facility: " + fac.longname + " has more than " +
          std::to_string(MAX_CODES) + " errors\n");
  CodeLine line = split_code_line(buf);
  std::string_view name(line.name, line.name_size);
  trace_name(name);
  fac.h_define(cycle.hstrm->stream(), name, reader.errorcount++);
  fac.add(ErrorSpecs{reader.severity,
                     {line.args, line.args_size},
                     {line.text, line.text_size}});
  if (fac.errnames)
    fac.errnames->push_back(std::string(fac.shortname).append(name));
}

void dispatch(char* buf) {
  LineKind kind = line_kind(buf);
  if (kind == LineKind::kDirective)
    directive_line(buf);
  else if (kind == LineKind::kCode)
    code_line(buf);
}

void end_of_stream() {
  trace(" End of Stream.\n");
  if (!reader.errfacility) fatal("tarvex> missing facility definition\n");
  const ErrorFacility& fac = *reader.errfacility;
  fac.h_define(cycle.hstrm->stream(), "LAST_ERROR", --reader.errorcount);
  fac.h_finish(cycle.hstrm->stream());
  fac.printOn(cycle.cstrm->stream());
  cycle.cstrm->stream().put("\n");
}

void process_commands() {
  reader.lines = std::make_unique<LineReader>(
      read_stream(cycle.cmdstrm.get(), cycle.cmdfile, cycle.cmdstamp));
  LineReader& lines = *reader.lines;
  while (!lines.eof()) dispatch(lines.next());
  end_of_stream();
}

// Driver.

void make_filenames(const std::string& arg) {
  static_cast<FileNames&>(cycle) = file_names(arg, outdir);
}

// The files no cycle may write over: every definition file named on the
// command line, earlier or later, and the registry files. Files are known by
// identity from the start. A name that was no file then can come to name one
// only when a file is made where there was none; within the run only a cycle
// whose output was new does that, so only after such a cycle are those names
// looked at again. A file that exists keeps its identity, since a cycle that
// would replace it is refused.
struct Inputs {
  std::set<FileId> named;
  std::vector<std::string> missing;
  std::optional<FileId> registry[std::size(REGISTRY_FILES)];
  bool made_file = false;
};
Inputs inputs;

void collect_inputs(char** args, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    std::string path = file_names(args[i], outdir).cmdfile;
    if (std::optional<FileId> id = file_id(path))
      inputs.named.insert(*id);
    else
      inputs.missing.push_back(std::move(path));
  }
  for (std::size_t i = 0; i < std::size(REGISTRY_FILES); ++i)
    inputs.registry[i] = file_id(registry_path(i));
}

void look_again_at_missing() {
  if (!inputs.made_file) return;
  inputs.made_file = false;
  auto found = [](const std::string& path) {
    std::optional<FileId> id = file_id(path);
    if (id) inputs.named.insert(*id);
    return id.has_value();
  };
  inputs.missing.erase(
      std::remove_if(inputs.missing.begin(), inputs.missing.end(), found),
      inputs.missing.end());
  for (std::size_t i = 0; i < std::size(REGISTRY_FILES); ++i)
    if (!inputs.registry[i]) inputs.registry[i] = file_id(registry_path(i));
}

// A registry file's identity as its last lookup opened it, which is fresher
// than the one from the start of the run.
std::optional<FileId> registry_id(std::size_t i) {
  const std::optional<FileStamp>& stamp = kept_registries[i].stamp;
  return stamp ? std::optional<FileId>(stamp->id) : inputs.registry[i];
}

// The files this cycle reads, the definition file and the registry files
// that exist (one that does not exist is no input), and those of the other
// cycles.
bool is_input(const FileId& id) {
  if (cycle.cmdstamp && cycle.cmdstamp->id == id) return true;
  for (std::size_t i = 0; i < std::size(REGISTRY_FILES); ++i)
    if (registry_id(i) == id) return true;
  return inputs.named.count(id) != 0;
}

// Outputs that do not exist yet are one file only through links: their
// names differ in the suffix.
bool one_file(const std::optional<FileId>& ih,
              const std::optional<FileId>& ic) {
  if (ih || ic) return ih == ic;
  return normal_target(cycle.hfile) == normal_target(cycle.cfile);
}

void refuse_if_input(const std::string& output,
                     const std::optional<FileId>& id) {
  if (id && is_input(*id))
    fatal("tarvex> output would overwrite input -- " + output + "\n");
}

// Run before any output is opened, so a refusal has nothing to remove.
void check_outputs() {
  look_again_at_missing();
  const std::optional<FileId> ih = file_id(cycle.hfile);
  const std::optional<FileId> ic = file_id(cycle.cfile);
  refuse_if_input(cycle.hfile, ih);
  refuse_if_input(cycle.cfile, ic);
  if (one_file(ih, ic))
    fatal("tarvex> outputs are the same file -- " + cycle.cfile + "\n");
}

// Both outputs are complete before either replaces its old content, and
// both replace it or neither.
void close_streams() {
  close_ostream(*cycle.hstrm, cycle.hfile);
  close_ostream(*cycle.cstrm, cycle.cfile);
  commit_ostreams(*cycle.hstrm, cycle.hfile, *cycle.cstrm, cycle.cfile);
  if (cycle.hstrm->made_file() || cycle.cstrm->made_file())
    inputs.made_file = true;
}

void run_cycle(const std::string& arg) {
  reset_cycle();
  make_filenames(arg);
  cycle.cmdstrm = open_istream(cycle.cmdfile, &cycle.cmdstamp);
  check_outputs();
  cycle.hstrm = open_ostream(cycle.hfile);
  cycle.cstrm = open_ostream(cycle.cfile, cycle.hstrm.get());
  if (keep_unchanged) {
    cycle.hstrm->keep_if_unchanged();
    cycle.cstrm->keep_if_unchanged();
  }
  process_commands();
  close_streams();
  reset_cycle();
}

const char* const HELP =
    "usage: tarvex [-q] [-n] [-p] [-u] [-o dir] [-R dir] [--] file...\n"
    "\n"
    "Writes, for every error definition file, a C header name.h of #defines\n"
    "and a C source name.c with the error table and the init routine, where\n"
    "name is the argument up to its first dot; a file without an extension\n"
    "is read as name.err.\n"
    "\n"
    "  -R dir, -Rdir read the registry from dir (default /etc); also -r\n"
    "  -o dir, -odir write the outputs into dir; name is then taken from\n"
    "                the last component of the argument\n"
    "  -q            no trace when the run succeeds; when it fails, the\n"
    "                whole trace before the message\n"
    "  -n            the source also holds the macro names of the codes,\n"
    "                which the init routine enters, for errfac_name and\n"
    "                errfac_code\n"
    "  -p            the init routine is declared and defined with (void),\n"
    "                and has C linkage when the header is read as C++\n"
    "  -u            an output whose new content is the same as its old\n"
    "                is left as it is, its time unchanged\n"
    "  --            the end of the options\n"
    "  --help        this text\n"
    "  --version     the version\n"
    "\n"
    "Options count only before the first file name. Exit status: 0 when\n"
    "every file was generated, 1 on the first failure.\n";

[[noreturn]] void print_and_exit(const char* text) {
  (void)std::fputs(text, stdout);
  bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
  std::exit(written && !stdout_closed ? 0 : 1);
}

// The directory of an option that takes one (-o, -R, -r). Sets `dir` and
// returns the number of arguments taken.
int take_directory(int argc, char** argv, int iarg, const char*& dir) {
  int at = iarg;
  dir = option_value(argc, argv, iarg, 2);
  if (!dir) fatal("no directory for " + std::string(argv[at]) + "\n");
  return iarg - at + 1;
}

// One option at argv[iarg]; returns the number of arguments it took.
int take_option(int argc, char** argv, int iarg) {
  const std::string arg = argv[iarg];
  if (arg == "--help") print_and_exit(HELP);
  if (arg == "--version") print_and_exit("tarvex " TARVEX_VERSION "\n");
  char letter = arg[1];
  if (letter == 'R' || letter == 'r') {
    return take_directory(argc, argv, iarg, regdirname);
  } else if (letter == 'q' && arg.size() == 2) {
    trace_only_on_failure();
  } else if (letter == 'n' && arg.size() == 2) {
    with_names = true;
  } else if (letter == 'p' && arg.size() == 2) {
    with_prototypes = true;
  } else if (letter == 'u' && arg.size() == 2) {
    keep_unchanged = true;
  } else if (letter == 'o') {
    return take_directory(argc, argv, iarg, outdir);
  } else {
    fatal("unknown option " + arg + "\n");
  }
  return 1;
}

// An argument whose base name is empty would make the hidden files .h and
// .c, so the run refuses it before it writes anything.
void check_basenames(char** args, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (file_names(args[i], outdir).basename.empty())
      fatal("tarvex> empty base name -- " + std::string(args[i]) + "\n");
}

}  // namespace

// Options come only before the first file name; -R (or -r) sets the registry
// directory, joined to it or as the next argument.
int main(int argc, char** argv) {
  stdout_closed = !standard_output_is_open();
  start_run("tarvex> out of memory\n");
  int iarg = 1;
  while (iarg < argc && argv[iarg][0] == '-') {
    if (std::string_view(argv[iarg]) == "--") {
      ++iarg;
      break;
    }
    iarg += take_option(argc, argv, iarg);
  }
  if (iarg >= argc) fatal("no errfiles specified\n");
  auto count = static_cast<std::size_t>(argc - iarg);
  check_basenames(argv + iarg, count);
  collect_inputs(argv + iarg, count);
  for (std::size_t i = 0; i < count; ++i) run_cycle(argv[iarg + i]);
  return 0;
}
