// tarvex-lint: reports what tarvex accepts silently or refuses, across a
// whole registry and the definition files named, in the form compilers use:
// "path:line: error: text", each followed by notes on the places it relates
// to. It reads files with the generator's own scanners and writes nothing
// but diagnostics; it exits 1 when it reported an error. With --explain it
// tells instead what error codes and macro names stand for.
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "baseline.h"
#include "document.h"
#include "lint.h"
#include "lsp.h"
#include "settings_file.h"

namespace {

// Enough to see what is wrong with a file; a generated or mangled file may
// give millions.
constexpr std::size_t DIAGNOSTICS_PER_FILE = 1000;

// How the report is written, and its name on the command line.
enum class Format { kGnu, kSarif, kCodeQuality, kJson };
// One row ties a format to its spelling, so that reading --format and naming a format in a message
// draw on the same table.
struct FormatName {
  Format format;
  const char* name;
};
// A format without a row here cannot be chosen on the command line, and format_name would call it
// "gnu".
constexpr FormatName FORMATS[] = {{Format::kGnu, "gnu"},
                                  {Format::kSarif, "sarif"},
                                  {Format::kCodeQuality, "codequality"},
                                  {Format::kJson, "json"}};

// Gives a pointer into the static table, which stays valid for the whole run, or null for an
// unknown name. The match is exact: "sarif" is found, "SARIF" is not.
const FormatName* find_format(const std::string& name) {
  auto it =
      std::find_if(std::begin(FORMATS), std::end(FORMATS),
                   [&name](const FormatName& f) { return name == f.name; });
  return it == std::end(FORMATS) ? nullptr : it;
}

const char* format_name(Format format) {
  auto it = std::find_if(
      std::begin(FORMATS), std::end(FORMATS),
      [format](const FormatName& f) { return f.format == format; });
  return it == std::end(FORMATS) ? "gnu" : it->name;
}

// What one parse of a command line yields. The actions that command_line builds write into it
// through references, so it must stay in place and outlive the CommandLine made from it.
struct Options {
  LintSettings lint;
  bool werror = false;
  bool all = false;
  bool explain = false;
  Format format = Format::kGnu;
  // Empty when no --baseline was given. The two flags below only narrow or widen how it is
  // compared, so options_problem refuses them without it.
  std::optional<std::string> baseline;
  bool baseline_all = false;
  bool baseline_partial = false;
  std::vector<std::string> questions;  // codes and macro names
  ExplainSettings how;
  std::vector<std::string> files;
};

const char* const USAGE =
    "usage: tarvex-lint [options] [definition-file...]\n"
    "       tarvex-lint [-R dir] --explain CODE|NAME... [definition-file...]\n";

// The default of --max-facilities goes in where the text says %d.
const char* const OPTIONS =
    "Checks a tarvex registry and definition files and reports, as\n"
    "path:line: diagnostics on standard error, what tarvex would refuse or\n"
    "accept although the build or the program then fails.\n"
    "\n"
    "  -R dir, -Rdir       the registry directory (default /etc)\n"
    "  -C dir              judge where the outputs go as tarvex -o dir\n"
    "                      writes them, as tarvex_generate runs it\n"
    "  --beside            judge where the outputs go as tarvex writes them\n"
    "                      beside each file (-o its directory, or no -o for\n"
    "                      a file here), as the Make example runs it; with\n"
    "                      neither, the outputs are named as with -o and\n"
    "                      where they go is not judged\n"
    "  -n                  check as if tarvex ran with -n, whose sources\n"
    "                      also define the tables of names\n"
    "  --werror, -Werror   warnings count as errors\n"
    "  --want-docs         warn of each code that no '.doc' line explains\n"
    "  --max-facilities N  entries of the run-time library's facility array\n"
    "                      (default %d)\n"
    "  --format=gnu        diagnostics as path:line: lines on standard error\n"
    "                      (the default)\n"
    "  --format=sarif      one SARIF 2.1.0 document on standard output\n"
    "  --format=codequality\n"
    "                      one GitLab Code Quality report on standard output\n"
    "  --all               every diagnostic, not only the first 1000 of a "
    "file\n"
    "  --baseline FILE     also report what changes the meaning of a code\n"
    "                      against FILE, the JSON catalogue of the last\n"
    "                      release (tarvex-catalog --format=json)\n"
    "  --baseline-all      with --baseline: a facility of FILE that no file\n"
    "                      given defines is an error\n"
    "  --baseline-partial  with --baseline: the files given may define none\n"
    "                      of FILE's facilities (without it, an error)\n"
    "  --explain CODE|NAME...\n"
    "                      the facility and definition of each error code\n"
    "                      (decimal, or hexadecimal after 0x) or macro name\n"
    "                      (FIO_NOTFOUND) from the definition files given\n"
    "                      and the JSON catalogues; a negative code also as\n"
    "                      its negation\n"
    "  --explain -         copy standard input, each word that stands for a\n"
    "                      code followed by its name and text in brackets\n"
    "  --catalog FILE      with --explain: also the JSON catalogue FILE, before\n"
    "                      those of $TARVEX_CATALOG_PATH and those installed\n"
    "  --format=json       with --explain: the answers as one JSON document\n"
    "  --lsp               serve the Language Server Protocol on standard\n"
    "                      input and output, alone on the command line\n"
    "  --help              this text\n"
    "  --version           the version\n"
    "\n"
    "Exit status: 0 no error, 1 an error (or a warning with --werror) or an\n"
    "unknown code or name, 2 a wrong command line.\n";

void print_help() {
  std::string options = OPTIONS;
  // Fills in the first "%d" of the text. OPTIONS must keep one: without it find gives npos and
  // replace throws.
  options.replace(options.find("%d"), 2, std::to_string(TARVEX_MAX_FACILITIES));
  // The inner parentheses make a std::string first; USAGE + "\n" would add two pointers and not
  // compile.
  put_standard_output(USAGE + ("\n" + options));
}

const char* const FORMAT_TAKES =
    "--format takes gnu, sarif, codequality or json";

// -C and --beside each say where tarvex writes the outputs.
std::string place(Options& opt, Placement how, const char* dir) {
  // The first of the two options settles the placement, and the other is then refused. The same
  // option again passes, so with "-C a -C b" the directory becomes b; this lets a command line
  // replace the -C of a settings file.
  if (opt.lint.placement != Placement::kUnknown && opt.lint.placement != how)
    return "-C does not go with --beside";
  opt.lint.placement = how;
  opt.lint.rundir = dir;
  // An empty string means no problem here, as in the other option actions and in options_problem.
  return std::string();
}

// What is wrong with the options taken together.
std::string options_problem(Options& opt) {
  // Derived only now, when the whole line has been read, because --format and --explain may come
  // in either order.
  opt.how.json = opt.format == Format::kJson;
  if (opt.how.json && !opt.explain) return "--format=json goes with --explain";
  if (!opt.how.catalogues.empty() && !opt.explain)
    return "--catalog goes with --explain";
  // "-" must be the only question: "--explain - FIO_NOTFOUND" is refused, and so is "--explain -
  // -", which counts two.
  if (opt.questions.size() > 1 &&
      std::find(opt.questions.begin(), opt.questions.end(), "-") !=
          opt.questions.end())
    return "--explain - takes no codes or names besides";
  if (opt.how.json && opt.questions == std::vector<std::string>{"-"})
    return "--format=json does not go with --explain -";
  // JSON was settled above, so this refuses sarif and codequality. An explicit --format=gnu cannot
  // be told from the default and passes.
  if (opt.explain && opt.format != Format::kGnu && !opt.how.json)
    return std::string("--format=") + format_name(opt.format) +
           " does not go with --explain";
  if (opt.explain && opt.baseline)
    return "--baseline does not go with --explain";
  if (opt.baseline_all && !opt.baseline)
    return "--baseline-all goes with --baseline";
  if (opt.baseline_partial && !opt.baseline)
    return "--baseline-partial goes with --baseline";
  if (opt.baseline_all && opt.baseline_partial)
    return "--baseline-all does not go with --baseline-partial";
  return std::string();
}

// Builds the table of options whose actions fill `opt`. Nothing is read from the command line yet;
// the result holds references into `opt` and must not outlive it.
CommandLine command_line(Options& opt) {
  // Makes an action that sets one field. The inner lambda refers to the field itself, not to the
  // parameter b, so it stays usable after flag returns, for as long as `opt` lives.
  auto flag = [](bool& b) {
    return [&b](const char*) {
      b = true;
      return std::string();
    };
  };
  CommandLine line{"tarvex-lint", "tarvex-lint " TARVEX_VERSION "\n", USAGE,
                   print_help, read_options(opt.lint)};
  std::vector<OptionRow> own = {
      {"-C", OptionRow::kValue, "no directory for -C",
       [&opt](const char* dir) {
         // The directory is judged first, so a bad one leaves the placement untouched.
         std::string problem = run_directory_problem(dir);
         if (problem.empty()) problem = place(opt, Placement::kInto, dir);
         return problem;
       }},
      {"--beside", OptionRow::kFlag, nullptr,
       [&opt](const char*) { return place(opt, Placement::kBeside, ""); }},
      {"-n", OptionRow::kFlag, nullptr, flag(opt.lint.with_names)},
      {"--want-docs", OptionRow::kFlag, nullptr, flag(opt.lint.want_docs)},
      {"--werror", OptionRow::kFlag, nullptr, flag(opt.werror)},
      {"-Werror", OptionRow::kFlag, nullptr, flag(opt.werror)},
      {"--all", OptionRow::kFlag, nullptr, flag(opt.all)},
      {"--format", OptionRow::kValue, FORMAT_TAKES,
       [&opt](const char* name) {
         const FormatName* format = find_format(name);
         if (!format) return std::string(FORMAT_TAKES);
         // Each --format overwrites the one before, so the last one counts. "json" is accepted at
         // this point; whether --explain goes with it is left to options_problem.
         opt.format = format->format;
         return std::string();
       }},
      {"--baseline", OptionRow::kValue, "--baseline takes a file",
       [&opt](const char* file) {
         opt.baseline = file;
         return std::string();
       }},
      {"--baseline-all", OptionRow::kFlag, nullptr, flag(opt.baseline_all)},
      {"--baseline-partial", OptionRow::kFlag, nullptr,
       flag(opt.baseline_partial)},
      {"--explain", OptionRow::kWords,
       "--explain takes error codes or macro names",
       [&opt](const char* word) {
         opt.explain = true;
         // Questions add up in the order given, where --baseline and --format keep just the last
         // value.
         opt.questions.push_back(word);
         return std::string();
       },
       [](const std::string& word) { return word == "-" || is_question(word); }},
      {"--catalog", OptionRow::kValue, "--catalog takes a file",
       [&opt](const char* file) {
         opt.how.catalogues.emplace_back(file);
         return std::string(*file ? "" : "--catalog takes a file");
       }},
  };
  line.options.insert(line.options.end(), own.begin(), own.end());
  // Reads `opt` when called, not when built, so it sees the values the actions have stored by
  // then.
  line.check = [&opt](const std::vector<std::string>&) {
    return options_problem(opt);
  };
  return line;
}

// Takes the arguments, the program's name first, into `opt`; the exit
// status when the command line ends the run.
std::optional<int> parse_words(const CommandLine& line,
                               std::vector<std::string> args, Options& opt) {
  // Laid out like argv, with one null pointer more than there are arguments. The pointers lead
  // into `args`, taken by value for its writable characters; it must not be changed while they are
  // in use.
  std::vector<char*> words(args.size() + 1, nullptr);
  std::transform(args.begin(), args.end(), words.begin(),
                 [](std::string& arg) { return arg.data(); });
  // Clears what an earlier parse left, since main may parse the same arguments a second time
  // behind those of a settings file. Assigning keeps the object at its address, which the actions
  // in `line` refer to.
  opt = Options();
  ParsedLine parsed =
      parse_command_line(line, static_cast<int>(args.size()), words.data());
  opt.files = std::move(parsed.files);
  // An empty status tells the caller to go on; one with a value, even 0, ends the run.
  return parsed.status;
}

// The documents go to standard output, which must be open to hold them.
std::unique_ptr<DiagnosticWriter> writer(Format format,
                                         const RunOutcome& outcome) {
  // The GNU form goes to standard error, so it works with standard output closed.
  if (format == Format::kGnu) return gnu_writer(stderr);
  // From here on whatever is not SARIF is taken for Code Quality. kJson does not arrive:
  // options_problem ties it to --explain, which main sends elsewhere. A new format needs a branch
  // of its own here.
  const char* what =
      format == Format::kSarif ? "SARIF document" : "Code Quality report";
  if (!standard_output_open())
    fatal(std::string("tarvex-lint: cannot write the ") + what +
          ": standard output is closed\n");
  return format == Format::kSarif ? sarif_writer(stdout, outcome)
                                  : codequality_writer(stdout, outcome);
}

// Checks all the files and prints once at the end: diagnostics gather in the global `report`,
// whose counts decide the exit status. The baseline is read first, so that an unreadable one ends
// the run before any file is checked.
int lint(const CommandLine& line, const Options& opt) {
  std::optional<Baseline> base;
  if (std::string problem;
      opt.baseline && !(base = read_baseline(*opt.baseline, problem)))
    return usage_error(line, problem);
  // A limit of 0 lifts the cap. It is set before the registry and the files are read, so that it
  // holds for their diagnostics too.
  report.set_limit(opt.all ? 0 : DIAGNOSTICS_PER_FILE);
  Registry reg = read_registry(opt.lint.regdir, false);
  DefinitionRun run(opt.lint, reg);
  if (base) {
    // With neither flag the scope is kSome. Both at once were refused by options_problem, so the
    // order of the two tests does not matter.
    BaselineCheck check(*base, opt.baseline_all       ? BaselineScope::kAll
                               : opt.baseline_partial ? BaselineScope::kPartial
                                                      : BaselineScope::kSome);
    // One check and its sinks serve every file, because a facility of the baseline may be defined
    // in any of them.
    RecordSinks sinks = check.sinks(reg);
    for (const std::string& file : opt.files) run.lint(file, sinks);
    // Only after the last file is it known which facilities none defined. It must also come before
    // the errors are counted below.
    check.finish();
  } else {
    for (const std::string& file : opt.files) run.lint(file);
  }
  // With no errors and two warnings the status is 0, or 1 under --werror.
  bool failed = report.errors() > 0 || (opt.werror && report.warnings() > 0);
  // Settled before printing, since the SARIF and Code Quality writers are handed the outcome.
  RunOutcome outcome{opt.werror, failed ? 1 : 0};
  report.print(*writer(opt.format, outcome));
  return outcome.status;
}

// Without files, a project's settings file in the working directory says
// how to check it: its options come before those of the command line, which
// win, and its files after them. The exit status when the run ends here.
std::optional<int> take_settings_file(const CommandLine& line, int argc,
                                      char** argv, Options& opt) {
  // With an error code exists does not throw: a failure to look counts as no settings file, and
  // the run goes on as parsed.
  std::error_code ec;
  if (opt.explain || !opt.files.empty() ||
      !std::filesystem::exists(SETTINGS_FILE, ec))
    return std::nullopt;
  SettingsFile settings;
  if (std::string problem;
      !read_settings_file(SETTINGS_FILE, settings, problem))
    return usage_error(line, problem);
  // The program's name must stay first, as parse_words expects it. With --format=sarif and a.def
  // in the settings and --format=gnu typed, the line becomes "tarvex-lint --format=sarif
  // --format=gnu a.def", and gnu wins. A flag such as --werror can only be switched on, so the
  // command line cannot take back one from the settings.
  std::vector<std::string> args(argv, argv + 1);
  args.insert(args.end(), settings.options.begin(), settings.options.end());
  args.insert(args.end(), argv + 1, argv + argc);
  args.insert(args.end(), settings.files.begin(), settings.files.end());
  // Parses the joined line from scratch, so combinations are judged across both sources:
  // --baseline-all in the settings and --baseline-partial typed are refused together.
  return parse_words(line, args, opt);
}

// The options of a settings file as the language server takes them: those
// that say how files are read, and no other.
bool read_project_options(const std::vector<std::string>& words,
                          ProjectOptions& out, std::string& problem) {
  // --help and --version would end the run, and print_help writes to standard output, which
  // carries the protocol while the server runs. The prefix test catches "--format" alone as well
  // as "--format=sarif".
  auto foreign =
      std::find_if(words.begin(), words.end(), [](const std::string& w) {
        return w == "--help" || w == "--version" || w == "--explain" ||
               w.rfind("--format", 0) == 0;
      });
  if (foreign != words.end()) {
    problem = *foreign + " has no place in " + std::string(SETTINGS_FILE);
    return false;
  }
  Options opt;
  const CommandLine line = command_line(opt);
  std::vector<std::string> args = {"tarvex-lint"};
  args.insert(args.end(), words.begin(), words.end());
  // Any status is a failure here, since a settings file has to leave a run that goes on.
  if (parse_words(line, args, opt)) {
    problem = "the options of " + std::string(SETTINGS_FILE) + " are wrong";
    return false;
  }
  // `out` is written only once everything has parsed, so a failure leaves it as it was. Options
  // such as --werror and --all are accepted but not passed on.
  out.lint = opt.lint;
  out.baseline = opt.baseline;
  // The same choice of scope as in lint(); the two must stay in step for the server and the
  // command line to agree.
  out.scope = opt.baseline_all       ? BaselineScope::kAll
              : opt.baseline_partial ? BaselineScope::kPartial
                                     : BaselineScope::kSome;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  note_standard_output();
  start_run("tarvex-lint: out of memory\n");
  // --lsp is recognised only as the sole argument; beside others it goes through the ordinary
  // parser.
  if (argc == 2 && std::string(argv[1]) == "--lsp")
    return serve_lsp(read_project_options);
  // Declared before `line`, whose actions refer to it, so that it is destroyed after it.
  Options opt;
  const CommandLine line = command_line(opt);
  // This first parse sees the typed arguments alone, which shows whether files or --explain were
  // given and thus whether a settings file is consulted at all.
  if (std::optional<int> status =
          parse_words(line, std::vector<std::string>(argv, argv + argc), opt))
    return *status;
  if (std::optional<int> status = take_settings_file(line, argc, argv, opt))
    return *status;
  if (!opt.explain) return lint(line, opt);
  int status = explain(opt.lint, opt.how, opt.questions, opt.files);
  // Asked after the answers are written: when it gives anything but 0, the exit status is 1 even
  // if every question was answered.
  return output_status(line) == 0 ? status : 1;
}
