// A project's settings file, .tarvex-lint at its root, which the build
// writes and tarvex-lint reads, on the command line and as a language
// server, so that both check the project as its build does.
#ifndef TARVEX_LINT_SETTINGS_FILE_H
#define TARVEX_LINT_SETTINGS_FILE_H

#include <string>
#include <vector>

constexpr char SETTINGS_FILE[] = ".tarvex-lint";
// The definition files of a project whose settings name none.
constexpr char DEFAULT_PATTERN[] = "**/*.err";

// What the file says: options, each line one as on the command line with
// its value after a blank ("-R dir", "--baseline FILE"), and the definition
// files or their patterns, relative to the root.
struct SettingsFile {
  std::vector<std::string> options;  // as separate arguments
  std::vector<std::string> files;    // patterns expanded, in name order
};

// Reads the file at `path`, whose directory is the project's root; false
// with `problem` when it cannot be read.
bool read_settings_file(const std::string& path, SettingsFile& out,
                        std::string& problem);

// The files under `root` that match a pattern: '*' and '?' within a part of
// a path, '**' for any number of parts. Directories whose names begin with
// a dot are not looked into. A word without a wildcard is a file, taken as
// written whether or not it exists, so that its absence is reported.
std::vector<std::string> expand_patterns(
    const std::string& root, const std::vector<std::string>& patterns);

// Whether `path`, parts separated by '/', matches `pattern`.
bool matches_pattern(const std::string& pattern, const std::string& path);

#endif  // TARVEX_LINT_SETTINGS_FILE_H
