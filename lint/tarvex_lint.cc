// tarvex-lint: reports what tarvex accepts silently or refuses, across a
// whole registry and the definition files named, in the form compilers use:
// "path:line: error: text", each followed by notes on the places it relates
// to. It reads files with the generator's own scanners and writes nothing
// but diagnostics; it exits 1 when it reported an error. With --explain it
// tells instead what error codes and macro names stand for.
#include <algorithm>
#include <filesystem>
#include <iostream>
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
enum class Format { kGnu, kSarif, kCodeQuality };
struct FormatName {
  Format format;
  const char* name;
};
constexpr FormatName FORMATS[] = {{Format::kGnu, "gnu"},
                                  {Format::kSarif, "sarif"},
                                  {Format::kCodeQuality, "codequality"}};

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

struct Options {
  LintSettings lint;
  bool werror = false;
  bool all = false;
  bool explain = false;
  Format format = Format::kGnu;
  std::optional<std::string> baseline;
  bool baseline_all = false;
  bool baseline_partial = false;
  std::vector<std::string> questions;  // codes and macro names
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
    "  -C dir              check as if tarvex ran in dir on each file's name\n"
    "                      alone, as tarvex_generate runs it\n"
    "  -n                  check as if tarvex ran with -n, whose sources\n"
    "                      also define the tables of names\n"
    "  --werror, -Werror   warnings count as errors\n"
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
    "  --lsp               serve the Language Server Protocol on standard\n"
    "                      input and output, alone on the command line\n"
    "  --help              this text\n"
    "  --version           the version\n"
    "\n"
    "Exit status: 0 no error, 1 an error (or a warning with --werror) or an\n"
    "unknown code or name, 2 a wrong command line.\n";

void print_help() {
  std::string options = OPTIONS;
  options.replace(options.find("%d"), 2, std::to_string(TARVEX_MAX_FACILITIES));
  std::cout << USAGE << "\n" << options;
}

// The status of a run whose output is done: 1 when it could not be written.
int written() {
  if (standard_output_written()) return 0;
  std::cerr << "tarvex-lint: cannot write standard output\n";
  return 1;
}

int usage_error(const std::string& problem) {
  std::cerr << "tarvex-lint: " << problem << "\n" << USAGE << "see --help\n";
  return 2;
}

// One option at argv[i]; -1 to go on, otherwise the exit status.
int take_option(int argc, char** argv, int& i, Options& opt) {
  std::string arg = argv[i];
  if (arg == "--help") return print_help(), written();
  if (arg == "--version")
    return std::cout << "tarvex-lint " TARVEX_VERSION "\n", written();
  if (arg == "--werror" || arg == "-Werror") return opt.werror = true, -1;
  if (arg == "--all") return opt.all = true, -1;
  if (arg == "-n") return opt.lint.with_names = true, -1;
  if (arg.rfind("--format", 0) == 0 && (arg.size() == 8 || arg[8] == '=')) {
    const char* value = option_value(argc, argv, i, arg.size() == 8 ? 8 : 9);
    const FormatName* format = find_format(value ? value : "");
    if (!format) return usage_error("--format takes gnu, sarif or codequality");
    return opt.format = format->format, -1;
  }
  if (arg.rfind("--baseline", 0) == 0 && (arg.size() == 10 || arg[10] == '=')) {
    const char* value = option_value(argc, argv, i, arg.size() == 10 ? 10 : 11);
    if (!value || *value == '\0') return usage_error("--baseline takes a file");
    return opt.baseline = value, -1;
  }
  if (arg == "--baseline-all") return opt.baseline_all = true, -1;
  if (arg == "--baseline-partial") return opt.baseline_partial = true, -1;
  if (arg == "--explain") {
    opt.explain = true;
    while (i + 1 < argc && is_question(argv[i + 1]))
      opt.questions.push_back(argv[++i]);
    return opt.questions.empty()
               ? usage_error("--explain takes error codes or macro names")
               : -1;
  }
  std::string problem;
  switch (take_read_option(argc, argv, i, opt.lint, problem)) {
    case OptionTaken::kYes:
      return -1;
    case OptionTaken::kBad:
      return usage_error(problem);
    case OptionTaken::kNo:
      break;
  }
  return usage_error("unknown option " + arg);
}

// -1 to go on, otherwise the exit status. Options come before the files.
int parse_options(int argc, char** argv, Options& opt) {
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i)
    if (int status = take_option(argc, argv, i, opt); status >= 0)
      return status;
  opt.files.assign(argv + i, argv + argc);
  if (opt.explain && opt.format != Format::kGnu)
    return usage_error(std::string("--format=") + format_name(opt.format) +
                       " does not go with --explain");
  if (opt.explain && opt.baseline)
    return usage_error("--baseline does not go with --explain");
  if (opt.baseline_all && !opt.baseline)
    return usage_error("--baseline-all goes with --baseline");
  if (opt.baseline_partial && !opt.baseline)
    return usage_error("--baseline-partial goes with --baseline");
  if (opt.baseline_all && opt.baseline_partial)
    return usage_error("--baseline-all does not go with --baseline-partial");
  return -1;
}

// The documents go to standard output, which must be open to hold them.
std::unique_ptr<DiagnosticWriter> writer(Format format,
                                         const RunOutcome& outcome) {
  if (format == Format::kGnu) return gnu_writer(stderr);
  const char* what =
      format == Format::kSarif ? "SARIF document" : "Code Quality report";
  if (!standard_output_open())
    fatal(std::string("tarvex-lint: cannot write the ") + what +
          ": standard output is closed\n");
  return format == Format::kSarif ? sarif_writer(stdout, outcome)
                                  : codequality_writer(stdout, outcome);
}

int lint(const Options& opt) {
  std::optional<Baseline> base;
  if (std::string problem;
      opt.baseline && !(base = read_baseline(*opt.baseline, problem)))
    return usage_error(problem);
  report.set_limit(opt.all ? 0 : DIAGNOSTICS_PER_FILE);
  Registry reg = read_registry(opt.lint.regdir, false);
  DefinitionRun run(opt.lint, reg);
  if (base) {
    BaselineCheck check(*base, opt.baseline_all       ? BaselineScope::kAll
                               : opt.baseline_partial ? BaselineScope::kPartial
                                                      : BaselineScope::kSome);
    RecordSinks sinks = check.sinks(reg);
    for (const std::string& file : opt.files) run.lint(file, sinks);
    check.finish();
  } else {
    for (const std::string& file : opt.files) run.lint(file);
  }
  bool failed = report.errors() > 0 || (opt.werror && report.warnings() > 0);
  RunOutcome outcome{opt.werror, failed ? 1 : 0};
  report.print(*writer(opt.format, outcome));
  return outcome.status;
}

// Without files, a project's settings file in the working directory says
// how to check it: its options come before those of the command line, which
// win, and its files after them. -1 to go on, otherwise the exit status.
int take_settings_file(int argc, char** argv, Options& opt) {
  std::error_code ec;
  if (opt.explain || !opt.files.empty() ||
      !std::filesystem::exists(SETTINGS_FILE, ec))
    return -1;
  SettingsFile settings;
  if (std::string problem;
      !read_settings_file(SETTINGS_FILE, settings, problem))
    return usage_error(problem);
  std::vector<std::string> args(argv, argv + 1);
  args.insert(args.end(), settings.options.begin(), settings.options.end());
  args.insert(args.end(), argv + 1, argv + argc);
  args.insert(args.end(), settings.files.begin(), settings.files.end());
  std::vector<char*> words(args.size() + 1, nullptr);
  std::transform(args.begin(), args.end(), words.begin(),
                 [](std::string& arg) { return arg.data(); });
  opt = Options();
  return parse_options(static_cast<int>(args.size()), words.data(), opt);
}

}  // namespace

int main(int argc, char** argv) {
  note_standard_output();
  start_run("tarvex-lint: out of memory\n");
  if (argc == 2 && std::string(argv[1]) == "--lsp") return serve_lsp();
  Options opt;
  if (int status = parse_options(argc, argv, opt); status >= 0) return status;
  if (int status = take_settings_file(argc, argv, opt); status >= 0)
    return status;
  if (!opt.explain) return lint(opt);
  int status = explain(opt.lint, opt.questions, opt.files);
  return written() == 0 ? status : 1;
}
