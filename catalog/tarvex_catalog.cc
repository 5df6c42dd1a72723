// tarvex-catalog: lists every error code of the definition files named, as
// a gettext template, a JSON document, a Markdown page or source code for C,
// C++, Rust or Python on standard output or in the file of -o.
// It reads them as tarvex-lint does, with its diagnostics; a file with an
// error gives the diagnostics and no document at all.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "baseline.h"
#include "catalog.h"
#include "platform.h"

namespace {

using Writer = void (*)(std::string&, const Catalog&);
// Reports what the format cannot write, before anything is written, and
// returns the names it spelled for the writer.
using Check = std::vector<SpelledNames> (*)(const Catalog&);

struct Format {
  const char* name;
  const char* help;  // what --help says it writes
  Writer write;
  Check check = nullptr;
};
// The usage, the help and the refusal of an unknown format are made from
// this table, so a new format is one row here.
const Format FORMATS[] = {
    {"pot", "a gettext template of the message texts", write_pot, check_pot},
    {"json", "one JSON document of facilities and their codes", write_json},
    {"markdown", "a reference page: a table of codes per facility",
     write_markdown},
    {"journald", "systemd journal catalogue entries, one per code",
     write_journald},
    {"xmacro", "a C header: a macro per facility listing its codes",
     write_xmacro, check_xmacro},
    {"cxx", "a C++ header: std::error_code enums over errors.hpp", write_cxx,
     check_cxx},
    {"rust", "a Rust source file: an enum per facility", write_rust,
     check_rust},
    {"python", "a Python module: an enum.IntEnum per facility", write_python,
     check_python}};

// The format names joined: "a|b|c" with `last` "|", "a, b or c" with ", "
// and " or ".
std::string format_names(const char* between, const char* last) {
  std::string names;
  for (const Format& f : FORMATS) {
    if (!names.empty()) names += &f == std::end(FORMATS) - 1 ? last : between;
    names += f.name;
  }
  return names;
}

struct Options {
  LintSettings lint;
  const Format* format = nullptr;
  std::string output;  // standard output when empty
  bool quiet = false;
  bool keep_unchanged = false;  // -u
  std::optional<std::string> diff;  // the catalogue of the last release
  PotOptions pot;
  bool pot_asked = false;  // an option that only the template takes
};

const std::string& usage() {
  static const std::string text =
      "usage: tarvex-catalog [-q] [-o file [-u]] [-R dir] [-C dir] --format=" +
      format_names("|", "|") + " definition-file...\n";
  return text;
}

std::string help() {
  std::string text =
      "Lists every error code of the definition files on standard output, "
      "read\n"
      "as tarvex-lint reads them: a file with an error gives its diagnostics "
      "on\n"
      "standard error and no output.\n"
      "\n";
  for (const Format& f : FORMATS) {
    std::string option = std::string("  --format=") + f.name;
    option.resize(std::max<std::size_t>(option.size() + 1, 22), ' ');
    text += option + f.help + "\n";
  }
  return text +
         "  --diff OLD.json     release notes since OLD.json, the JSON "
         "catalogue of\n"
         "                      the last release: what was added, reworded,\n"
         "                      deprecated, changed and what breaks, as "
         "markdown\n"
         "                      (the default) or json\n"
         "  --context=shared    with pot: a text of several codes is an entry "
         "per\n"
         "                      code, with its macro name as msgctxt\n"
         "  --context=all       with pot: every entry has its macro name as "
         "msgctxt\n"
         "  --translate-docs    with pot: the explanations (.doc) are entries "
         "too\n"
         "  -o file, -ofile     write the document to file, which it replaces "
         "whole\n"
         "  -u                  with -o, a file whose new content is its old "
         "is\n"
         "                      left as it is, its time unchanged\n"
         "  -q                  diagnostics only when the run fails\n"
         "  -R dir, -Rdir       the registry directory (default /etc)\n"
         "  -C dir              taken as tarvex-lint takes it; the catalogue "
         "does\n"
         "                      not judge where tarvex writes its outputs\n"
         "  --max-facilities N  entries of the run-time library's facility "
         "array\n"
         "  --help              this text\n"
         "  --version           the version\n"
         "\n"
         "Exit status: 0 written, 1 an error in the input or a failed write, "
         "2 a\n"
         "wrong command line or an unreadable catalogue for --diff.\n";
}

const std::string& format_takes() {
  static const std::string text =
      "--format takes " + format_names(", ", " or ");
  return text;
}

const Format* find_format(const std::string& name) {
  auto it = std::find_if(std::begin(FORMATS), std::end(FORMATS),
                         [&name](const Format& f) { return name == f.name; });
  return it == std::end(FORMATS) ? nullptr : it;
}

void print_help() { put_standard_output(usage() + "\n" + help()); }

// What is wrong with the options taken together.
std::string options_problem(Options& opt,
                            const std::vector<std::string>& files) {
  if (opt.diff && !opt.format) opt.format = find_format("markdown");
  if (opt.diff && opt.format->write != write_markdown &&
      opt.format->write != write_json)
    return "--diff writes markdown or json";
  if (!opt.format) return "--format is required";
  if (files.empty()) return "no definition files";
  if (opt.keep_unchanged && opt.output.empty())
    return "-u is for a file that -o names";
  if (opt.pot_asked && std::string_view(opt.format->name) != "pot")
    return "--context and --translate-docs go with --format=pot";
  return std::string();
}

CommandLine command_line(Options& opt) {
  CommandLine line{"tarvex-catalog", "tarvex-catalog " TARVEX_VERSION "\n",
                   usage().c_str(), print_help, read_options(opt.lint)};
  std::vector<OptionRow> own = {
      // Taken for the command lines the linter takes: the catalogue says
      // nothing of where tarvex writes its outputs.
      {"-C", OptionRow::kValue, "no directory for -C", run_directory_problem},
      {"--format", OptionRow::kValue, format_takes().c_str(),
       [&opt](const char* name) {
         opt.format = find_format(name);
         return opt.format ? std::string() : format_takes();
       }},
      {"-q", OptionRow::kFlag, nullptr,
       [&opt](const char*) {
         opt.quiet = true;
         return std::string();
       }},
      {"-u", OptionRow::kFlag, nullptr,
       [&opt](const char*) {
         opt.keep_unchanged = true;
         return std::string();
       }},
      {"--diff", OptionRow::kValue, "--diff takes a file name",
       [&opt](const char* file) {
         opt.diff = file;
         return std::string(*file ? "" : "--diff takes a file name");
       }},
      {"-o", OptionRow::kValue, "-o takes a file name",
       [&opt](const char* file) {
         opt.output = file;
         return std::string();
       }},
      {"--context", OptionRow::kValue, "--context takes shared or all",
       [&opt](const char* how) {
         std::string_view word = how;
         if (word != "shared" && word != "all")
           return std::string("--context takes shared or all");
         opt.pot.context =
             word == "all" ? PotContext::kAll : PotContext::kShared;
         opt.pot_asked = true;
         return std::string();
       }},
      {"--translate-docs", OptionRow::kFlag, nullptr,
       [&opt](const char*) {
         opt.pot.docs = opt.pot_asked = true;
         return std::string();
       }},
  };
  line.options.insert(line.options.end(), own.begin(), own.end());
  line.check = [&opt](const std::vector<std::string>& files) {
    return options_problem(opt, files);
  };
  return line;
}

// Under -q a run that succeeds says nothing, and one that fails in writing
// after all gives its warnings before its message, as a failure does.
void hold_report() {
  trace_only_on_failure();
  // Written and read back only here, so its close loses nothing.
  InStream f(std::tmpfile());
  if (!f) {
    report.print(*gnu_writer(stderr));
    return;
  }
  report.print(*gnu_writer(f.get()));
  std::rewind(f.get());
  std::string text;
  char piece[4096];
  for (std::size_t n; (n = std::fread(piece, 1, sizeof piece, f.get())) > 0;)
    text.append(piece, n);
  trace(text);
}

std::optional<Baseline> last_release;  // for --diff

void write_document(std::string& out, const Options& opt,
                    const Catalog& catalog) {
  if (last_release)
    write_changes(out, *last_release, catalog,
                  opt.format->write == write_json);
  else
    opt.format->write(out, catalog);
}

// The document replaces the file only once it is complete, so that a run
// that fails leaves the old one as it was.
void write_file(const Options& opt, const Catalog& catalog) {
  OutputFailure failed;
  std::unique_ptr<Output> file = Output::open(opt.output, nullptr, failed);
  if (!file) fail_output(opt.output, failed);
  if (opt.keep_unchanged) file->keep_if_unchanged();
  spill_into(file->stream());
  std::string out;
  write_document(out, opt, catalog);
  spill_all(out);
  if (!file->close(failed) || !file->prepare(false, failed) ||
      !file->commit(failed))
    fail_output(opt.output, failed);
}

}  // namespace

int main(int argc, char** argv) {
  note_standard_output();
  start_run("tarvex-catalog: out of memory\n");
  Options opt;
  const CommandLine line = command_line(opt);
  const ParsedLine parsed = parse_command_line(line, argc, argv);
  if (parsed.status) return *parsed.status;
  if (std::string problem;
      opt.diff && !(last_release = read_baseline(*opt.diff, problem)))
    return usage_error(line, problem);
  Catalog catalog = last_release
                        ? read_compared(opt.lint, parsed.files, *last_release)
                        : read_catalog(opt.lint, parsed.files);
  catalog.pot = opt.pot;
  if (opt.format->check && report.errors() == 0)
    catalog.spelled = opt.format->check(catalog);
  if (opt.quiet && report.errors() == 0)
    hold_report();
  else
    report.print(*gnu_writer(stderr));
  if (report.errors() > 0) return 1;
  // The comparison's findings go into the notes, not to standard error.
  if (last_release) report = Report();
  // Nothing is written before the definitions are known to hold no error.
  if (!opt.output.empty()) {
    write_file(opt, catalog);
    return 0;
  }
  if (!standard_output_open())
    fatal("tarvex-catalog: cannot write standard output\n");
  std::string out;
  write_document(out, opt, catalog);
  spill_all(out);
  return 0;
}
