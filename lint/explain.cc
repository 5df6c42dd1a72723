// --explain: what an error code from a log, or a macro name from a program,
// stands for, from the registry and the definition files given.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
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

// The definitions of the codes asked about, by facility and number.
using Wanted = std::map<std::pair<std::string, int>, std::vector<Definition>>;

// The definitions of the macro names asked about, with where they belong.
struct NamedDefinition {
  std::string longname;
  std::size_t number;
  Definition definition;
};
using WantedNames = std::map<std::string, std::vector<NamedDefinition>>;

// The facilities of the codes asked about, by facility code.
using Facilities = std::map<int, std::vector<Entry>>;

// The facility part and the number part of an error code, the facility
// rounded down so that negative codes split as the generator numbers them.
std::pair<long, int> split_code(long code) {
  long number =
      ((code % (OFFSET_MASK + 1)) + OFFSET_MASK + 1) % (OFFSET_MASK + 1);
  return {(code - number) / (OFFSET_MASK + 1), static_cast<int>(number)};
}

bool fits_facility_code(long fac) { return fac >= SHRT_MIN && fac <= SHRT_MAX; }

std::string place(const Place& at) {
  return report.path(at.file) + ":" + std::to_string(at.line);
}

void print_definition(const Definition& d) {
  std::cout << place(d.at) << ": " << d.macro << ": severity " << d.severity
            << " (" << severity_code(d.severity) << "), argument word '"
            << d.args << "', text " << d.text << "\n";
}

// Answers one code; false when it is unknown.
bool answer_code(const std::string& word, const Registry& reg,
                 const Facilities& by_code, const Wanted& found,
                 bool with_files) {
  auto [fac, number] = split_code(*parse_code(word));
  auto facilities = fits_facility_code(fac)
                        ? by_code.find(static_cast<int>(fac))
                        : by_code.end();
  if (facilities == by_code.end()) {
    std::cout << word << ": no facility has code " << fac
              << " in the registry (" << reg.describe() << ")\n";
    return false;
  }
  bool known = true;
  for (const Entry& entry : facilities->second) {
    std::string_view name = entry.name;
    std::cout << word << ": error " << number << " of facility " << name
              << " (code " << fac << ", " << place(entry.at) << ")\n";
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

// Answers one macro name; false when it is unknown or its facility is not
// in the registry, so that it has no code.
bool answer_name(const std::string& word, const Registry& reg,
                 const WantedNames& found) {
  auto it = found.find(word);
  if (it == found.end() || it->second.empty()) {
    std::cout << word << ": no definition file given defines it\n";
    return false;
  }
  bool known = true;
  for (const NamedDefinition& d : it->second) {
    std::optional<Entry> entry = reg.find(d.longname);
    std::cout << word << ": ";
    if (entry)
      std::cout << "code "
                << long{entry->code} * (OFFSET_MASK + 1) +
                       static_cast<long>(d.number)
                << ", error " << d.number << " of facility " << d.longname
                << " (code " << entry->code << ", " << place(entry->at)
                << ")\n";
    else
      std::cout << "error " << d.number << " of facility " << d.longname
                << ", which is not in the registry (" << reg.describe()
                << ")\n";
    print_definition(d.definition);
    known = known && entry.has_value();
  }
  return known;
}

// The facility codes of the codes asked about.
std::set<int> facility_codes(const std::vector<std::string>& words) {
  std::set<int> codes;
  for (const std::string& word : words)
    if (std::optional<long> code = parse_code(word))
      if (long fac = split_code(*code).first; fits_facility_code(fac))
        codes.insert(static_cast<int>(fac));
  return codes;
}

Wanted wanted_records(const std::vector<std::string>& words,
                      const Facilities& by_code) {
  Wanted wanted;
  for (const std::string& word : words) {
    std::optional<long> code = parse_code(word);
    if (!code) continue;
    auto [fac, number] = split_code(*code);
    auto facilities = fits_facility_code(fac)
                          ? by_code.find(static_cast<int>(fac))
                          : by_code.end();
    if (facilities == by_code.end()) continue;
    for (const Entry& entry : facilities->second)
      wanted[{std::string(entry.name), number}];
  }
  return wanted;
}

WantedNames wanted_names(const std::vector<std::string>& words) {
  WantedNames wanted;
  for (const std::string& word : words)
    if (!parse_code(word)) wanted[word];
  return wanted;
}

}  // namespace

std::optional<long> parse_code(const std::string& word) {
  bool hex = word.rfind("0x", 0) == 0 || word.rfind("0X", 0) == 0;
  if (word.empty() || (hex && word.size() == 2) ||
      word.find_first_of(" \t\n\v\f\r") != std::string::npos)
    return std::nullopt;
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(word.c_str(), &end, hex ? 16 : 10);
  if (*end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX ||
      word[0] == '+')
    return std::nullopt;
  return value;
}

bool is_question(const std::string& word) {
  if (parse_code(word)) return true;
  std::error_code ec;
  return is_identifier(word) &&
         !std::filesystem::exists(cmd_filename(word), ec);
}

int explain(const LintSettings& settings,
            const std::vector<std::string>& questions,
            const std::vector<std::string>& files) {
  LintSettings quiet = settings;
  quiet.quiet = true;
  Registry reg = read_registry(settings.regdir, true);
  Facilities by_code = reg.with_codes(facility_codes(questions));
  Wanted wanted = wanted_records(questions, by_code);
  WantedNames names = wanted_names(questions);
  RecordSinks keep;
  keep.code = [&wanted, &names](const CodeRecord& r) {
    auto it = wanted.find({std::string(r.longname), r.number});
    std::string macro = std::string(r.shortname) + std::string(r.name);
    auto named = names.find(macro);
    if (it == wanted.end() && named == names.end()) return;
    Definition d{macro, std::string(r.severity), std::string(r.args),
                 std::string(r.written), r.at};
    if (named != names.end())
      named->second.push_back({std::string(r.longname), r.number, d});
    if (it != wanted.end()) it->second.push_back(std::move(d));
  };
  DefinitionRun run(quiet, reg);
  for (const std::string& f : files) run.lint(f, keep);
  bool all_known = true;
  for (const std::string& word : questions) {
    bool known = parse_code(word)
                     ? answer_code(word, reg, by_code, wanted, !files.empty())
                     : answer_name(word, reg, names);
    all_known = known && all_known;
  }
  report.print(*gnu_writer(stderr));
  return all_known && report.errors() == 0 ? 0 : 1;
}
