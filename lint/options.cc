// The command-line options of how the registry and definition files are
// read, shared by the programs that read them.
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "lint.h"

namespace {

bool stdout_closed = false;

}  // namespace

void note_standard_output() { stdout_closed = !standard_output_is_open(); }

bool standard_output_open() { return !stdout_closed; }

bool standard_output_written() {
  std::cout.flush();
  return !stdout_closed && std::cout.good();
}

const char* option_value(int argc, char** argv, int& i, std::size_t joined) {
  if (argv[i][joined] != '\0') return argv[i] + joined;
  return ++i < argc ? argv[i] : nullptr;
}

namespace {

bool take_max_facilities(const char* value, LintSettings& s) {
  char* end = nullptr;
  long n = value ? std::strtol(value, &end, 10) : 0;
  if (!value || *end != '\0' || n < 1 || n > 65536) return false;
  s.max_facilities = n;
  return true;
}

// Why `path` is no directory to run in, or null.
const char* not_a_directory(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return nullptr;
  return std::filesystem::exists(path, ec) ? "not a directory"
                                           : "no such directory";
}

}  // namespace

// -R and -C without a directory are no options of theirs.
OptionTaken take_read_option(int argc, char** argv, int& i, LintSettings& s,
                             std::string& problem) {
  std::string arg = argv[i];
  if (arg == "--max-facilities") {
    if (take_max_facilities(option_value(argc, argv, i, arg.size()), s))
      return OptionTaken::kYes;
    problem = "--max-facilities takes a number from 1 to 65536";
    return OptionTaken::kBad;
  }
  char letter = arg.size() > 1 && arg[1] != '-' ? arg[1] : '\0';
  if (letter != 'R' && letter != 'r' && letter != 'C') return OptionTaken::kNo;
  int at = i;
  const char* value = option_value(argc, argv, i, 2);
  if (!value) {
    i = at;
    return OptionTaken::kNo;
  }
  if (letter != 'C') {
    s.regdir = value;
    return OptionTaken::kYes;
  }
  if (const char* why = not_a_directory(value)) {
    problem = "-C " + std::string(value) + ": " + why;
    return OptionTaken::kBad;
  }
  s.rundir = value;
  return OptionTaken::kYes;
}
