// --explain: what an error code from a log stands for, from the registry and
// the definition files given.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>

#include "ErrFac.h"
#include "lint.h"

namespace {

// What one code line says, copied out of the line buffer.
struct Definition {
  std::string macro;
  std::string severity;
  std::string args;
  std::string text;
  Place at;
};

using Wanted = std::map<std::pair<std::string, int>, std::vector<Definition>>;

// The facility part and the number part of an error code, the facility
// rounded down so that negative codes split as the generator numbers them.
std::pair<long, int> split_code(long code) {
  long number =
      ((code % (OFFSET_MASK + 1)) + OFFSET_MASK + 1) % (OFFSET_MASK + 1);
  return {(code - number) / (OFFSET_MASK + 1), static_cast<int>(number)};
}

std::string place(const Place& at) {
  return report.path(at.file) + ":" + std::to_string(at.line);
}

void print_definition(const Definition& d) {
  std::cout << place(d.at) << ": " << d.macro << ": severity " << d.severity
            << " (" << severity_code(d.severity) << "), argument word '"
            << d.args << "', text " << d.text << "\n";
}

// Answers one code; false when it is unknown.
bool answer(const std::string& word, const Registry& reg, const Wanted& found,
            bool with_files) {
  auto [fac, number] = split_code(*parse_code(word));
  auto facilities = reg.with_code(static_cast<int>(fac));
  if (fac < SHRT_MIN || fac > SHRT_MAX || facilities.empty()) {
    std::cout << word << ": no facility has code " << fac
              << " in the registry (" << reg.describe() << ")\n";
    return false;
  }
  bool known = true;
  for (const Entry* entry : facilities) {
    std::string_view name = entry->name;
    std::cout << word << ": error " << number << " of facility " << name
              << " (code " << fac << ", " << place(entry->at) << ")\n";
    if (!with_files) continue;
    auto it = found.find({std::string(name), number});
    if (it == found.end() || it->second.empty()) {
      std::cout << word << ": no definition file given defines error " << number
                << " of facility " << name << "\n";
      known = false;
      continue;
    }
    for (const Definition& d : it->second) print_definition(d);
  }
  return known;
}

Wanted wanted_records(const std::vector<std::string>& codes,
                      const Registry& reg) {
  Wanted wanted;
  for (const std::string& word : codes) {
    auto [fac, number] = split_code(*parse_code(word));
    if (fac < SHRT_MIN || fac > SHRT_MAX) continue;
    for (const Entry* entry : reg.with_code(static_cast<int>(fac)))
      wanted[{std::string(entry->name), number}];
  }
  return wanted;
}

}  // namespace

std::optional<long> parse_code(const std::string& word) {
  bool hex = word.rfind("0x", 0) == 0 || word.rfind("0X", 0) == 0;
  if (word.empty() || (hex && word.size() == 2)) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(word.c_str(), &end, hex ? 16 : 10);
  if (*end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX ||
      word[0] == '+' || word[0] == ' ')
    return std::nullopt;
  return value;
}

int explain(const LintSettings& settings, const std::vector<std::string>& codes,
            const std::vector<std::string>& files) {
  LintSettings quiet = settings;
  quiet.quiet = true;
  Registry reg = read_registry(settings.regdir, true);
  Wanted wanted = wanted_records(codes, reg);
  RecordSink keep = [&wanted](const CodeRecord& r) {
    auto it = wanted.find({std::string(r.longname), r.number});
    if (it != wanted.end())
      it->second.push_back(
          {r.macro, std::string(r.severity), r.line.args, r.line.text, r.at});
  };
  DefinitionRun run(quiet, reg);
  for (const std::string& f : files) run.lint(f, keep);
  bool all_known = true;
  for (const std::string& word : codes)
    all_known = answer(word, reg, wanted, !files.empty()) && all_known;
  std::cout.flush();
  report.print(*gnu_writer(stderr));
  return all_known && report.errors() == 0 ? 0 : 1;
}
