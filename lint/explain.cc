// --explain: what an error code from a log, or a macro name from a program,
// stands for, from the registry, the definition files given and the JSON
// catalogues given or installed; also as a filter over the lines of a log.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <set>

#include "ErrFac.h"
#include "baseline.h"
#include "lint.h"

namespace {

// What one code line says: the line of the text answer, and the code as a
// catalogue lists it.
struct Definition {
  std::string line;
  Place at;
  StableCode code;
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


long code_of(long facility, long number) {
  return facility * (OFFSET_MASK + 1) + number;
}

// One answer to a question, for --format=json.
struct Match {
  const char* source;  // "registry", "definition" or "catalogue"
  std::string from;    // path:line
  std::string facility;
  std::optional<long> facility_code;
  long number = 0;
  std::optional<long> code;
  std::optional<StableCode> entry;  // none for the registry's
};

Match match_of(const char* source, std::string from, std::string facility,
               std::optional<long> facility_code, long number) {
  Match m;
  m.source = source;
  m.from = std::move(from);
  m.facility = std::move(facility);
  m.facility_code = facility_code;
  m.number = number;
  if (facility_code) m.code = code_of(*facility_code, number);
  return m;
}

// What is said about one question: the lines of the text form, and the
// matches of the JSON form.
struct Answer {
  std::string question;
  bool known = true;
  std::vector<std::string> lines;
  std::vector<Match> matches;
};

// A code a catalogue lists.
struct Listed {
  const Baseline* catalogue;
  const StableFacility* facility;
  const StableCode* code;
};

// The catalogues read, indexed by code, by macro name and by facility code.
class Catalogues {
 public:
  void add(Baseline base) {
    const Baseline& b = list_.emplace_back(std::move(base));
    for (const StableFacility& f : b.facilities) {
      if (!f.code) continue;
      ranges_.emplace(*f.code, Listed{&b, &f, nullptr});
      for (const StableCode& c : f.codes) {
        Listed l{&b, &f, &c};
        codes_.emplace(code_of(*f.code, c.number), l);
        names_.emplace(c.name, l);
      }
    }
  }
  bool empty() const { return list_.empty(); }
  std::vector<Listed> by_code(long code) const { return all(codes_, code); }
  std::vector<Listed> by_name(const std::string& name) const {
    return all(names_, name);
  }
  // The facilities whose range holds `code`.
  std::vector<Listed> ranges(long code) const {
    return all(ranges_, split_code(code).first);
  }

 private:
  template <typename Map, typename Key>
  static std::vector<Listed> all(const Map& map, const Key& key) {
    std::vector<Listed> found;
    for (auto [it, end] = map.equal_range(key); it != end; ++it)
      found.push_back(it->second);
    return found;
  }
  std::deque<Baseline> list_;  // stable, as the indexes point into it
  std::multimap<long, Listed> codes_;
  std::multimap<std::string, Listed> names_;
  std::multimap<long, Listed> ranges_;
};

// Where the installed catalogues are (the build sets it from its prefix),
// and the variable that names more.
#ifndef TARVEX_CATALOG_DIR
#define TARVEX_CATALOG_DIR "/usr/local/share/tarvex/catalog"
#endif
constexpr const char* CATALOG_PATH_VARIABLE = "TARVEX_CATALOG_PATH";

// The directories searched, in order: those of the variable, separated by
// colons, then the installed ones.
std::vector<std::string> catalogue_directories() {
  std::vector<std::string> dirs;
  if (const char* path = std::getenv(CATALOG_PATH_VARIABLE)) {
    std::string_view rest = path;
    for (std::size_t colon; !rest.empty(); rest.remove_prefix(colon)) {
      colon = std::min(rest.find(':'), rest.size());
      if (colon > 0) dirs.emplace_back(rest.substr(0, colon));
      colon += colon < rest.size() ? 1 : 0;
    }
  }
  dirs.emplace_back(TARVEX_CATALOG_DIR);
  return dirs;
}

// The *.json files of `dir` by name; none when it cannot be listed.
std::vector<std::string> json_files(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end;
       it.increment(ec))
    if (it->path().extension() == ".json" && it->is_regular_file(ec))
      files.push_back((fs::path(dir) / it->path().filename()).string());
  std::sort(files.begin(), files.end());
  return files;
}

// Reads the catalogues given, which must be readable, and those found in
// the directories, of which one that is not is left out with a warning;
// each file once. False after a catalogue given could not be read.
bool read_catalogues(const std::vector<std::string>& given, Catalogues& out) {
  std::set<std::string> seen;
  auto fresh = [&seen](const std::string& path) {
    std::error_code ec;
    std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
    return seen.insert(ec ? path : real.string()).second;
  };
  for (const std::string& path : given) {
    std::string problem;
    std::optional<Baseline> base = read_baseline(path, problem);
    if (!base) {
      put_standard_error("tarvex-lint: " + problem + "\n");
      return false;
    }
    if (fresh(path)) out.add(std::move(*base));
  }
  for (const std::string& dir : catalogue_directories())
    for (const std::string& path : json_files(dir)) {
      if (!fresh(path)) continue;
      std::string problem;
      if (std::optional<Baseline> base = read_baseline(path, problem))
        out.add(std::move(*base));
      else
        put_standard_error("tarvex-lint: warning: " + problem +
                           " (left out)\n");
    }
  return true;
}

// The pieces as one string, allocated once.
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (std::string_view piece : pieces) out += piece;
  return out;
}

std::string json_text(std::string_view s) {
  std::string out;
  append_json_string(out, s);
  return out;
}

// A catalogue's entry of a code, as an answer about `label`.
void answer_listed(const std::string& label, const Listed& l, Answer& a) {
  const StableFacility& f = *l.facility;
  const StableCode& c = *l.code;
  long code = code_of(*f.code, c.number);
  a.lines.push_back(
      label + ": " + l.catalogue->path + ":" + std::to_string(c.entry_line) +
      ": " + c.name + ": code " + std::to_string(code) + ", error " +
      std::to_string(c.number) + " of facility " + f.name + " (code " +
      std::to_string(*f.code) + "), severity " +
      severity_shown(c.severity_word, c.severity) + ", argument word '" +
      c.args + "', " + (c.text ? "text " + json_text(*c.text) : "a macro"));
  if (c.deprecated)
    a.lines.push_back(label + ": deprecated" +
                      (c.deprecated->empty() ? "" : ", use " + *c.deprecated));
  if (c.url) a.lines.push_back(label + ": url " + *c.url);
  if (c.doc) a.lines.push_back(label + ": doc " + json_text(*c.doc));
  Match m = match_of("catalogue",
                     l.catalogue->path + ":" + std::to_string(c.entry_line),
                     f.name, f.code, c.number);
  m.entry = c;
  a.matches.push_back(std::move(m));
}

Match definition_match(const Definition& d, const std::string& facility,
                       std::optional<long> facility_code, long number) {
  Match m = match_of("definition", place(d.at), facility, facility_code,
                     number);
  m.entry = d.code;
  return m;
}

// The line as the file spells it.
std::string definition_line(const CodeRecord& r) {
  std::string severity(r.severity);
  return joined({place(r.at), ": ", r.shortname, r.name, ": severity ",
                 severity_shown(severity, severity_code(severity)),
                 ", argument word '", r.args, "', text ", r.written});
}

// What the registry and the definition files say of `code`; false when a
// definition file was given and none defines it.
bool answer_registry(const std::string& label, long code,
                     const std::vector<Entry>& facilities, const Wanted& found,
                     bool with_files, Answer& a) {
  int number = split_code(code).second;
  bool known = true;
  for (const Entry& entry : facilities) {
    std::string name(entry.name);
    a.lines.push_back(joined({label, ": error ", std::to_string(number),
                              " of facility ", name, " (code ",
                              std::to_string(entry.code), ", ",
                              place(entry.at), ")"}));
    if (!with_files) {
      a.matches.push_back(match_of("registry", place(entry.at), name,
                                   long{entry.code}, number));
      continue;
    }
    auto it = found.find({name, number});
    if (it == found.end() || it->second.empty()) {
      a.lines.push_back(joined({label,
                                ": no definition file given defines error ",
                                std::to_string(number), " of facility ",
                                name}));
      known = false;
      continue;
    }
    for (const Definition& d : it->second) {
      a.lines.push_back(d.line);
      a.matches.push_back(
          definition_match(d, name, long{entry.code}, number));
    }
  }
  return known;
}

// The codes a question stands for: itself, and for a negative one also
// the code that an API returning negated codes negated.
std::vector<std::pair<std::string, long>> readings(const std::string& word) {
  long code = *parse_code(word);
  std::vector<std::pair<std::string, long>> all{{word, code}};
  if (code < 0)
    all.emplace_back(word + " (as " + std::to_string(-code) + ")", -code);
  return all;
}

Answer answer_code(const std::string& word, const Registry& reg,
                   const Facilities& by_code, const Wanted& found,
                   const Catalogues& cats, bool with_files) {
  Answer a;
  a.question = word;
  bool any = false;
  bool known = false;
  for (const auto& [label, code] : readings(word)) {
    long fac = split_code(code).first;
    auto facilities = fits_facility_code(fac)
                          ? by_code.find(static_cast<int>(fac))
                          : by_code.end();
    std::vector<Listed> listed = cats.by_code(code);
    if (facilities != by_code.end()) {
      any = true;
      known = answer_registry(label, code, facilities->second, found,
                              with_files, a) ||
              known;
    }
    for (const Listed& l : listed) answer_listed(label, l, a);
    if (listed.empty())
      for (const Listed& l : cats.ranges(code)) {
        a.lines.push_back(label + ": error " +
                          std::to_string(split_code(code).second) +
                          " of facility " + l.facility->name + " (code " +
                          std::to_string(*l.facility->code) + ", " +
                          l.catalogue->path + ":" +
                          std::to_string(l.facility->entry_line) +
                          ") is not in that catalogue");
        any = true;
      }
    any = any || !listed.empty();
    known = known || !listed.empty();
  }
  if (!any)
    a.lines.push_back(word + ": no facility has code " +
                      std::to_string(split_code(*parse_code(word)).first) +
                      " in the registry (" + reg.describe() + ")");
  a.known = any && known;
  return a;
}

// Answers one macro name; unknown when nothing defines it, or a definition
// file's facility is not in the registry, so that it has no code.
Answer answer_name(const std::string& word, const Registry& reg,
                   const WantedNames& found, const Catalogues& cats) {
  Answer a;
  a.question = word;
  auto it = found.find(word);
  std::vector<Listed> listed = cats.by_name(word);
  bool defined = it != found.end() && !it->second.empty();
  if (!defined && listed.empty()) {
    a.lines.push_back(word + ": no definition file given defines it");
    a.known = false;
    return a;
  }
  bool known = !listed.empty();
  for (const NamedDefinition& d : defined ? it->second
                                          : std::vector<NamedDefinition>{}) {
    std::optional<Entry> entry = reg.find(d.longname);
    if (entry) {
      a.lines.push_back(
          word + ": code " +
          std::to_string(code_of(entry->code, static_cast<long>(d.number))) +
          ", error " + std::to_string(d.number) + " of facility " +
          d.longname + " (code " + std::to_string(entry->code) + ", " +
          place(entry->at) + ")");
      known = true;
    } else {
      a.lines.push_back(word + ": error " + std::to_string(d.number) +
                        " of facility " + d.longname +
                        ", which is not in the registry (" + reg.describe() +
                        ")");
    }
    a.lines.push_back(d.definition.line);
    a.matches.push_back(definition_match(
        d.definition, d.longname,
        entry ? std::optional<long>(entry->code) : std::nullopt,
        static_cast<long>(d.number)));
  }
  for (const Listed& l : listed) answer_listed(word, l, a);
  a.known = known;
  return a;
}

// The codes of the questions, negated ones too.
std::vector<long> codes_asked(const std::vector<std::string>& words) {
  std::vector<long> codes;
  for (const std::string& word : words)
    if (std::optional<long> code = parse_code(word)) {
      codes.push_back(*code);
      if (*code < 0) codes.push_back(-*code);
    }
  return codes;
}

// The facility codes of the codes asked about.
std::set<int> facility_codes(const std::vector<long>& codes) {
  std::set<int> facilities;
  for (long code : codes)
    if (long fac = split_code(code).first; fits_facility_code(fac))
      facilities.insert(static_cast<int>(fac));
  return facilities;
}

Wanted wanted_records(const std::vector<long>& codes,
                      const Facilities& by_code) {
  Wanted wanted;
  for (long code : codes) {
    auto [fac, number] = split_code(code);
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

void put_field(std::string& out, const char* key, const std::string& value) {
  out += std::string(", \"") + key + "\": ";
  append_json_string(out, value);
}
void put_field(std::string& out, const char* key,
               const std::optional<std::string>& value) {
  if (value) put_field(out, key, *value);
}
void put_field(std::string& out, const char* key,
               const std::optional<long>& value) {
  if (value) out += std::string(", \"") + key + "\": " + std::to_string(*value);
}

// A code's fields after its number, as the catalogue names them.
void put_entry(std::string& out, const StableCode& c) {
  put_field(out, "severity", c.severity_word);
  put_field(out, "args", c.args);
  out += ", \"text\": ";
  if (c.text)
    append_json_string(out, *c.text);
  else
    out += "null";
  put_field(out, "doc", c.doc);
  put_field(out, "url", c.url);
  append_json_deprecated(out, c.deprecated);
}

// The answers as one JSON document.
void print_json(const std::vector<Answer>& answers) {
  std::string out = "{\n  \"answers\": [";
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const Answer& a = answers[i];
    out += i == 0 ? "\n    {\"question\": " : ",\n    {\"question\": ";
    append_json_string(out, a.question);
    out += std::string(", \"known\": ") + (a.known ? "true" : "false") +
           ", \"matches\": [";
    for (std::size_t k = 0; k < a.matches.size(); ++k) {
      const Match& m = a.matches[k];
      out += k == 0 ? "\n      {\"source\": \"" : ",\n      {\"source\": \"";
      out += m.source;
      out += "\"";
      put_field(out, "from", m.from);
      if (m.entry) put_field(out, "name", m.entry->name);
      put_field(out, "code", m.code);
      put_field(out, "facility", m.facility);
      put_field(out, "facility_code", m.facility_code);
      put_field(out, "number", std::optional<long>(m.number));
      if (m.entry) put_entry(out, *m.entry);
      out += "}";
    }
    out += a.matches.empty() ? "]}" : "\n    ]}";
  }
  out += answers.empty() ? "]\n}\n" : "\n  ]\n}\n";
  put_standard_output(out);
}

// What a word of a log stands for, as the filter writes it after the word;
// "" for nothing.
std::string annotation(const std::string& word, const Catalogues& cats) {
  std::string said;
  auto add = [&said](const std::string& what) {
    said += (said.empty() ? "" : "; ") + what;
  };
  auto entry = [](const Listed& l, const std::string& key) {
    const StableCode& c = *l.code;
    return key + (c.text ? " " + json_text(*c.text) : "") +
           (c.deprecated ? " (deprecated)" : "");
  };
  std::optional<long> number = parse_code(word);
  if (!number) {
    for (const Listed& l : cats.by_name(word))
      add(entry(l, std::to_string(code_of(*l.facility->code, l.code->number))));
    return said;
  }
  std::vector<long> codes{*number};
  if (*number < 0) codes.push_back(-*number);
  for (long code : codes) {
    std::vector<Listed> listed = cats.by_code(code);
    for (const Listed& l : listed) add(entry(l, l.code->name));
    if (listed.empty())
      for (const Listed& l : cats.ranges(code))
        add("error " + std::to_string(split_code(code).second) +
            " of facility " + l.facility->name);
    if (!said.empty()) break;
  }
  return said;
}

// The line with each word that a catalogue knows followed by what it
// stands for in brackets. A word is a run of letters, digits and
// underscores, with a minus sign before it that follows no such character.
std::string annotated(const std::string& line, const Catalogues& cats) {
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    if (!is_identifier_char(line[i])) {
      out += line[i++];
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && is_identifier_char(line[end])) ++end;
    bool minus = i > 0 && line[i - 1] == '-' &&
                 (i == 1 || !is_identifier_char(line[i - 2]));
    std::string word = line.substr(i - (minus ? 1 : 0), end - i + minus);
    out.append(line, i, end - i);
    std::string said = annotation(word, cats);
    if (said.empty() && minus) said = annotation(word.substr(1), cats);
    if (!said.empty()) out += " [" + said + "]";
    i = end;
  }
  return out;
}

// Copies standard input to standard output a line at a time, each flushed,
// so that a log followed live shows at once.
int filter(const Catalogues& cats) {
  std::string line;
  for (bool ended; read_input_line(line, ended);)
    if (!put_standard_output(annotated(line, cats) + (ended ? "\n" : "")))
      return 1;
  return 0;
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

int explain(const LintSettings& settings, const ExplainSettings& how,
            const std::vector<std::string>& questions,
            const std::vector<std::string>& files) {
  Catalogues cats;
  if (!read_catalogues(how.catalogues, cats)) return 2;
  LintSettings quiet = settings;
  quiet.quiet = true;
  // Without definition files the catalogues suffice: a registry that is
  // missing, as on a machine without the sources, is no error then.
  bool registry_optional = files.empty() && !cats.empty();
  report.mute(registry_optional);
  Registry reg = read_registry(settings.regdir, true);
  report.mute(false);
  if (questions.size() == 1 && questions[0] == "-") {
    // The definition files given count as one more catalogue.
    Baseline none;
    BaselineCheck defined(none, BaselineScope::kPartial);
    RecordSinks sinks = defined.sinks(reg);
    DefinitionRun run(quiet, reg);
    for (const std::string& f : files) run.lint(f, sinks);
    report.print(*gnu_writer(stderr));
    if (!files.empty()) cats.add({"", defined.definitions()});
    return filter(cats);
  }
  std::vector<long> codes = codes_asked(questions);
  Facilities by_code = reg.with_codes(facility_codes(codes));
  Wanted wanted = wanted_records(codes, by_code);
  WantedNames names = wanted_names(questions);
  RecordSinks keep;
  keep.code = [&wanted, &names](const CodeRecord& r) {
    auto it = wanted.find({std::string(r.longname), r.number});
    std::string macro = std::string(r.shortname) + std::string(r.name);
    auto named = names.find(macro);
    if (it == wanted.end() && named == names.end()) return;
    Definition d{definition_line(r), r.at, {}};
    stable_code(r, severity_code(std::string(r.severity)), d.code);
    if (named != names.end())
      named->second.push_back({std::string(r.longname), r.number, d});
    if (it != wanted.end()) it->second.push_back(std::move(d));
  };
  DefinitionRun run(quiet, reg);
  for (const std::string& f : files) run.lint(f, keep);
  std::vector<Answer> answers;
  bool all_known = true;
  for (const std::string& word : questions) {
    answers.push_back(parse_code(word) ? answer_code(word, reg, by_code, wanted,
                                                     cats, !files.empty())
                                       : answer_name(word, reg, names, cats));
    all_known = answers.back().known && all_known;
  }
  if (how.json)
    print_json(answers);
  else
    for (const Answer& a : answers)
      for (const std::string& line : a.lines) put_standard_output(line + "\n");
  report.print(*gnu_writer(stderr));
  return all_known && report.errors() == 0 ? 0 : 1;
}
