// The command line that tarvex-lint and tarvex-catalog share: how an option
// is found and takes its value, options before the files, --help and
// --version, and the options of how the registry and definition files are
// read.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "lint.h"
#include "platform.h"

namespace {

bool stdout_closed = false;
// After a write fails nothing more is tried, as a stream in error does.
bool stdout_failed = false;

}  // namespace

void note_standard_output() { stdout_closed = !standard_output_is_open(); }

bool standard_output_open() { return !stdout_closed; }

bool put_standard_output(std::string_view text) {
  if (!stdout_failed)
    stdout_failed = !write_all(standard_file(1), text.data(), text.size());
  return !stdout_failed;
}

bool standard_output_written() { return !stdout_closed && !stdout_failed; }

void put_standard_error(std::string_view text) {
  write_stderr(text.data(), text.size());
}

bool read_input_line(std::string& line, bool& ended) {
  line.clear();
  ended = false;
  for (int c; (c = std::getc(stdin)) != EOF;) {
    if (c == '\n') return ended = true;
    line += static_cast<char>(c);
  }
  return !line.empty();
}

int usage_error(const CommandLine& line, const std::string& problem) {
  put_standard_error(std::string(line.program) + ": " + problem + "\n" +
                     line.usage + "see --help\n");
  return 2;
}

int output_status(const CommandLine& line) {
  if (standard_output_written()) return 0;
  put_standard_error(std::string(line.program) +
                     ": cannot write standard output\n");
  return 1;
}

namespace {

// The row that `arg` names, and where a value joined to it starts: right
// after a letter option ("-Rdir"), after the '=' of a long one
// ("--format=json").
const OptionRow* find_row(const CommandLine& line, const std::string& arg,
                          std::size_t& joined) {
  for (const OptionRow& row : line.options) {
    const std::string name = row.name;
    joined = name.size();
    if (arg == name) return &row;
    if (row.kind != OptionRow::kValue || arg.compare(0, joined, name) != 0)
      continue;
    if (name.size() == 2) return &row;
    if (arg[joined] == '=') return ++joined, &row;
  }
  return nullptr;
}

std::string take_words(const OptionRow& row, int argc, char** argv, int& i) {
  int first = i + 1;
  for (; i + 1 < argc && row.is_word(argv[i + 1]); ++i)
    if (std::string problem = row.take(argv[i + 1]); !problem.empty())
      return problem;
  return i >= first ? std::string() : row.missing;
}

// The option at argv[i], with what it takes; the status when the run ends
// here.
std::optional<int> take_option(const CommandLine& line, int argc, char** argv,
                               int& i) {
  const std::string arg = argv[i];
  if (arg == "--help") return line.print_help(), output_status(line);
  if (arg == "--version")
    return put_standard_output(line.version), output_status(line);
  std::size_t joined = 0;
  const OptionRow* row = find_row(line, arg, joined);
  if (!row) return usage_error(line, "unknown option " + arg);
  std::string problem;
  if (row->kind == OptionRow::kWords) {
    problem = take_words(*row, argc, argv, i);
  } else if (row->kind == OptionRow::kFlag) {
    problem = row->take(nullptr);
  } else if (const char* value = option_value(argc, argv, i, joined)) {
    problem = row->take(value);
  } else {
    problem = row->missing;
  }
  if (problem.empty()) return std::nullopt;
  return usage_error(line, problem);
}

bool names_option(const CommandLine& line, const std::string& arg) {
  std::size_t joined = 0;
  return arg == "--help" || arg == "--version" ||
         (arg.size() > 1 && find_row(line, arg, joined));
}

// Once the files begin, an option names a file as in tarvex; one that the
// program knows is most likely meant as an option, and refused with a hint.
std::optional<int> take_files(const CommandLine& line, int argc, char** argv,
                              std::vector<std::string>& files) {
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (std::string_view(argv[i]) == "--") {
      files.assign(argv + i + 1, argv + argc);
      return std::nullopt;
    }
    if (std::optional<int> status = take_option(line, argc, argv, i))
      return status;
  }
  files.assign(argv + i, argv + argc);
  auto late = std::find_if(files.begin(), files.end(),
                           [&line](const std::string& file) {
                             return file[0] == '-' && names_option(line, file);
                           });
  if (late == files.end()) return std::nullopt;
  std::string problem = *late;
  problem += " after the first file: options come before the files (for a ";
  problem.append("file of that name, write ./").append(*late) += ")";
  return usage_error(line, problem);
}

}  // namespace

ParsedLine parse_command_line(const CommandLine& line, int argc, char** argv) {
  ParsedLine parsed;
  parsed.status = take_files(line, argc, argv, parsed.files);
  if (parsed.status || !line.check) return parsed;
  if (std::string problem = line.check(parsed.files); !problem.empty())
    parsed.status = usage_error(line, problem);
  return parsed;
}

namespace {

std::string take_max_facilities(const char* value, LintSettings& s) {
  char* end = nullptr;
  long n = std::strtol(value, &end, 10);
  if (*end != '\0' || n < 1 || n > 65536)
    return "--max-facilities takes a number from 1 to 65536";
  s.max_facilities = n;
  return std::string();
}

}  // namespace

std::vector<OptionRow> read_options(LintSettings& s) {
  auto regdir = [&s](const char* dir) {
    s.regdir = dir;
    return std::string();
  };
  return {
      {"-R", OptionRow::kValue, "no directory for -R", regdir},
      {"-r", OptionRow::kValue, "no directory for -r", regdir},
      {"--max-facilities", OptionRow::kValue,
       "--max-facilities takes a number from 1 to 65536",
       [&s](const char* n) { return take_max_facilities(n, s); }},
  };
}

std::string run_directory_problem(const char* path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return std::string();
  return "-C " + std::string(path) + ": " +
         (std::filesystem::exists(path, ec) ? "not a directory"
                                            : "no such directory");
}
