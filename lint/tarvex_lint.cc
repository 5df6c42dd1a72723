// tarvex-lint: reports what tarvex accepts silently or refuses, across a
// whole registry and the definition files named, in the form compilers use:
// "path:line: error: text", each followed by notes on the places it relates
// to. It reads files with the generator's own scanners and writes nothing
// but diagnostics; it exits 1 when it reported an error.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ErrFac.h"
#include "tarvex.h"

namespace {

const char* const kWordDelims = " \t\n";

struct Place {
  std::string path;
  LineNo line;
};

struct Diagnostic {
  Place at;
  const char* kind;  // "error" or "warning"
  std::string text;
  std::vector<std::pair<Place, std::string>> notes;
};

class Report {
 public:
  Diagnostic& add(Place at, const char* kind, std::string text) {
    if (std::strcmp(kind, "error") == 0) has_error_ = true;
    diagnostics_.push_back({std::move(at), kind, std::move(text), {}});
    return diagnostics_.back();
  }
  bool has_error() const { return has_error_; }

  // Sorted by file and line; among equals, in the order they were found.
  void print(std::ostream& out) {
    std::stable_sort(diagnostics_.begin(), diagnostics_.end(),
                     [](const Diagnostic& a, const Diagnostic& b) {
                       if (a.at.path != b.at.path) return a.at.path < b.at.path;
                       return a.at.line < b.at.line;
                     });
    for (const Diagnostic& d : diagnostics_) {
      out << d.at.path << ":" << d.at.line << ": " << d.kind << ": " << d.text
          << "\n";
      for (const auto& [place, text] : d.notes)
        out << place.path << ":" << place.line << ": note: " << text << "\n";
    }
  }

 private:
  std::vector<Diagnostic> diagnostics_;
  bool has_error_ = false;
};

Report report;

// Reads a whole file; on failure says why, as the generator would refuse it.
// As there, a read that fails is not taken for the end of the file.
std::optional<std::string> read_file(const std::string& path) {
  errno = 0;
  InStream in(std::fopen(path.c_str(), "r"));
  std::error_code ec;
  int err = !in ? errno : std::filesystem::is_directory(path, ec) ? EISDIR : 0;
  if (err) {
    report.add({path, 1}, "error",
               std::string("cannot open: ") + std::strerror(err));
    return std::nullopt;
  }
  std::string text;
  if (!read_whole(in.get(), text)) {
    report.add({path, 1}, "error",
               std::string("cannot read: ") + std::strerror(errno));
    return std::nullopt;
  }
  return text;
}

std::string in_quotes(std::string_view s) { return "'" + std::string(s) + "'"; }

bool is_identifier(const std::string& s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9');
  });
}

// Registry.

struct Entry {
  std::string name;
  int code;
  Place at;
};

// What the generator's lookup finds: name to the entry it uses.
struct Registry {
  std::string main_path;
  std::string local_path;
  bool local_exists = false;
  std::map<std::string, Entry> used;
};

// A code word is fine as a plain decimal number that fits in 16 bits and is
// not -1, which the lookup takes for "not here".
void check_code(const RegistryEntry& e, const std::string& path) {
  std::string_view w = e.code;
  std::string_view digits = w.substr(w.substr(0, 1) == "-" ? 1 : 0);
  bool plain = !digits.empty() && digits.size() <= 5 &&
               digits.find_first_not_of("0123456789") == std::string_view::npos;
  long value = plain ? std::stol(std::string(w)) : 0;
  Place at{path, e.code_line};
  if (code_value(w) == -1)
    report.add(at, "error",
               "code " + in_quotes(w) + " of " + in_quotes(e.name) +
                   " reads as -1, which tarvex takes as not found");
  else if (!plain || value < -32768 || value > 32767)
    report.add(at, "error",
               "code " + in_quotes(w) + " of " + in_quotes(e.name) +
                   " is not a decimal number from -32768 to 32767; tarvex "
                   "reads it as " +
                   std::to_string(code_value(w)));
}

// The first entry for each name in one file; later ones are never read.
std::map<std::string, Entry> scan_registry(const std::string& path,
                                           const std::string& text) {
  std::map<std::string, Entry> first;
  RegistryScanner scan(text);
  RegistryEntry e;
  while (scan.next(e)) {
    if (!e.complete) {
      report.add({path, e.line}, "warning",
                 "'.define' entry cut short by the end of the file");
      if (e.name.empty()) continue;
    } else {
      check_code(e, path);
    }
    std::string name(as_c_string(e.name));
    Entry entry{name, code_value(e.code), {path, e.line}};
    auto [it, fresh] = first.emplace(name, entry);
    if (fresh) continue;
    const Entry& earlier = it->second;
    if (earlier.code == entry.code) {
      report
          .add(entry.at, "warning",
               in_quotes(name) + " is defined again with the same code")
          .notes.push_back({earlier.at, "the first definition is here"});
    } else {
      report
          .add(entry.at, "error",
               in_quotes(name) + " is defined again with code " +
                   std::to_string(entry.code) +
                   "; tarvex reads only the first, " +
                   std::to_string(earlier.code))
          .notes.push_back({earlier.at, "the first definition is here"});
    }
  }
  return first;
}

// Entries in file order, so that reports name the earlier one first.
std::vector<const Entry*> by_place(const std::map<std::string, Entry>& m) {
  std::vector<const Entry*> v;
  v.reserve(m.size());
  for (const auto& [name, e] : m) v.push_back(&e);
  std::sort(v.begin(), v.end(), [](const Entry* a, const Entry* b) {
    return a->at.line < b->at.line;
  });
  return v;
}

// Two facilities with one code would share their error codes.
void check_collisions(const std::vector<const Entry*>& order) {
  std::map<int, const Entry*> owner;
  for (const Entry* e : order) {
    auto [it, fresh] = owner.emplace(e->code, e);
    if (fresh) continue;
    report
        .add(e->at, "error",
             "facility code " + std::to_string(e->code) + " of " +
                 in_quotes(e->name) + " is already used by " +
                 in_quotes(it->second->name))
        .notes.push_back(
            {it->second->at, in_quotes(it->second->name) + " has code " +
                                 std::to_string(e->code) + " here"});
  }
}

Registry read_registry(const std::string& dir) {
  Registry reg;
  reg.main_path = dir + "/tarvex_t";
  reg.local_path = dir + "/tarvex_t.loc";
  std::map<std::string, Entry> main_first, local_first;
  if (auto text = read_file(reg.main_path))
    main_first = scan_registry(reg.main_path, *text);
  std::error_code ec;
  reg.local_exists = std::filesystem::exists(reg.local_path, ec);
  if (reg.local_exists)
    if (auto text = read_file(reg.local_path))
      local_first = scan_registry(reg.local_path, *text);

  std::vector<const Entry*> order;
  for (const Entry* e : by_place(main_first))
    if (e->code != -1) {
      reg.used.emplace(e->name, *e);
      order.push_back(e);
    }
  for (const Entry* e : by_place(local_first)) {
    auto it = reg.used.find(e->name);
    if (it != reg.used.end()) {
      report
          .add(e->at, "warning",
               "local entry for " + in_quotes(e->name) +
                   " is never read: the main registry defines it")
          .notes.push_back({it->second.at, "the main entry is here"});
    } else if (e->code != -1) {
      reg.used.emplace(e->name, *e);
      order.push_back(e);
    }
  }
  check_collisions(order);
  return reg;
}

// Definition files.

// A message text should be one string literal, since it is copied into the
// C table as it stands. Trailing blanks are harmless there.
bool is_one_string_literal(std::string_view text) {
  std::size_t end = text.find_last_not_of(" \t");
  if (end == std::string_view::npos) return false;
  text = text.substr(0, end + 1);
  if (text.size() < 2 || text.front() != '"' || text.back() != '"')
    return false;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == '"') return false;
    if (text[i] == '\\' && ++i + 1 >= text.size()) return false;
  }
  return true;
}

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  return s;
}

class DefinitionChecker {
 public:
  DefinitionChecker(std::string path, std::string basename, const Registry& reg)
      : path_(std::move(path)), basename_(std::move(basename)), reg_(reg) {}

  void check(const std::string& text) {
    LineReader lines(text);
    while (!lines.eof()) {
      char* buf = lines.next();
      line_ = lines.lineno();
      if (buf[0] == '.')
        directive(buf);
      else if (buf[0] != ';')
        code_line(buf);
    }
    if (!saw_facility_)
      report.add({path_, 1}, "error",
                 "no '.facility' directive: tarvex refuses the file");
  }

 private:
  Place here() const { return {path_, line_}; }

  void directive(char* buf) {
    std::string keyword = gettok(buf, kWordDelims);
    if (keyword == ".facility")
      facility();
    else if (keyword == ".severity")
      severity();
    else
      report.add(here(), "warning",
                 "unknown directive " + in_quotes(keyword) + " is ignored");
  }

  void facility() {
    saw_facility_ = true;
    in_facility_ = true;
    in_severity_ = false;
    names_.clear();
    count_ = 0;
    std::string longname = gettok(nullptr, kWordDelims);
    std::string shortname = gettok(nullptr, kWordDelims);
    if (longname.empty() || shortname.empty()) {
      report.add(here(), "error",
                 std::string("'.facility' without a ") +
                     (longname.empty() ? "long name" : "short name"));
      shortname_.reset();
      return;
    }
    longname_ = longname;
    shortname_ = shortname;
    if (first_facility_) {
      report
          .add(here(), "warning",
               "second '.facility' directive: the source will hold only the "
               "last facility's table")
          .notes.push_back({*first_facility_, "the first one is here"});
    } else {
      first_facility_ = here();
      check_guard();
    }
    if (!reg_.used.count(longname))
      report.add(
          here(), "error",
          "facility " + in_quotes(longname) + " is not in the registry (" +
              reg_.main_path +
              (reg_.local_exists ? ", " + reg_.local_path
                                 : "; " + reg_.local_path + " does not exist") +
              ")");
    if (!is_identifier(shortname + "FACILITY"))
      report.add(here(), "warning",
                 "short name " + in_quotes(shortname) +
                     " does not make C identifiers of the macro names");
  }

  void check_guard() {
    std::string guard = basename_ + "_H";
    if (!is_identifier(guard))
      report.add(here(), "warning",
                 "include guard " + in_quotes(guard) +
                     " is not a C identifier (it comes from the file name)");
  }

  void severity() {
    if (!in_facility_) {
      report.add(here(), "error", "'.severity' before any '.facility'");
      return;
    }
    in_severity_ = true;
    std::string name = gettok(nullptr, kWordDelims);
    if (is_severity_name(name)) return;
    std::string text =
        "unknown severity " + in_quotes(name) + " is taken as SUCCESS (0)";
    if (is_severity_name(upper(name)))
      text += "; did you mean " + in_quotes(upper(name)) + "?";
    report.add(here(), "warning", text);
  }

  void code_line(char* buf) {
    if (!in_severity_) {
      report.add(here(), "error",
                 buf[0] == '\0' || is_space(buf[0])
                     ? "blank or indented first line is a code line before "
                       "any '.severity'"
                     : "code line before any '.severity' of its facility");
      return;
    }
    if (++count_ == 4097)
      report.add(
          here(), "error",
          "facility " + in_quotes(longname_) + " has more than 4096 errors");
    std::string name = gettok(buf, kWordDelims);
    check_name(name);
    char* rest = gettok(nullptr, "\n");
    std::string args;
    std::string text = rest;
    if (rest[0] != '"') {
      args = gettok(rest, kWordDelims);
      text = gettok(nullptr, "\n");
    }
    if (args.find_first_of("\"\\") != std::string::npos)
      report.add(here(), "warning",
                 "argument word " + in_quotes(args) +
                     " holds a double quote or backslash, which breaks its "
                     "C string");
    if (!is_one_string_literal(text))
      report.add(here(), "warning",
                 "message text is not one C string literal; it is copied "
                 "into C as it stands");
  }

  void check_name(const std::string& name) {
    auto [it, fresh] = names_.emplace(name, line_);
    if (!fresh)
      report
          .add(here(), "error",
               "error name " + in_quotes(name) + " is defined again")
          .notes.push_back(
              {{path_, it->second}, "the first definition is here"});
    if (shortname_ && is_identifier(*shortname_ + "FACILITY") &&
        !is_identifier(*shortname_ + name))
      report.add(
          here(), "warning",
          "macro " + in_quotes(*shortname_ + name) + " is not a C identifier");
  }

  std::string path_;
  std::string basename_;
  const Registry& reg_;
  LineNo line_ = 0;
  bool saw_facility_ = false;
  bool in_facility_ = false;
  bool in_severity_ = false;
  LineNo count_ = 0;
  std::string longname_;
  std::optional<std::string> shortname_;
  std::optional<Place> first_facility_;
  std::map<std::string, LineNo> names_;
};

void lint_definitions(const std::string& arg, const Registry& reg) {
  std::string path = cmd_filename(arg);
  if (auto text = read_file(path))
    DefinitionChecker(path, base_filename(arg), reg).check(*text);
}

int usage() {
  std::cerr << "usage: tarvex-lint [-R dir] [definition-file...]\n";
  return 2;
}

}  // namespace

// The registry directory comes as "-R dir" or, as for tarvex, "-Rdir".
int main(int argc, char** argv) {
  start_run("tarvex-lint: out of memory\n");
  std::string regdir = "/etc";
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (argv[i][1] != 'R' && argv[i][1] != 'r') return usage();
    if (argv[i][2] != '\0')
      regdir = argv[i] + 2;
    else if (++i < argc)
      regdir = argv[i];
    else
      return usage();
  }
  Registry reg = read_registry(regdir);
  for (; i < argc; ++i) lint_definitions(argv[i], reg);
  report.print(std::cerr);
  return report.has_error() ? 1 : 0;
}
