// The registry checks: what the generator's lookup would find, and what in
// the two registry files it would misread or never read.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "core.h"
#include "lint.h"

namespace {

// A code word is fine as a plain decimal number that fits in 16 bits and is
// not -1, which the lookup takes for "not here".
void check_code(const RegistryEntry& e, const RegistryFile& f) {
  std::string_view w = e.code;
  std::string_view digits = w.substr(w.substr(0, 1) == "-" ? 1 : 0);
  bool plain = !digits.empty() && digits.size() <= 5 &&
               digits.find_first_not_of("0123456789") == std::string_view::npos;
  long value = plain ? std::stol(std::string(w)) : 0;
  Place at = place_in(*f.text, f.file, e.code_line, e.code);
  bool fine = plain && value >= -32768 && value <= 32767 && value != -1;
  if (fine) return;
  if (code_value(w) == -1)
    report.add(at, Rule::kRegistryCodeMinusOne,
               "code " + in_quotes(w) + " of " + in_quotes(e.name) +
                   " reads as -1, which tarvex takes as not found");
  else
    report.add(at, Rule::kRegistryCodeNotANumber,
               "code " + in_quotes(w) + " of " + in_quotes(e.name) +
                   " is not a decimal number from -32768 to 32767; tarvex "
                   "reads it as " +
                   std::to_string(code_value(w)));
}

void check_again(const Entry& earlier, const Entry& again) {
  std::string_view name = again.name;
  bool same = earlier.code == again.code;
  std::string text =
      same
          ? in_quotes(name) + " is defined again with the same code"
          : in_quotes(name) + " is defined again with code " +
                std::to_string(again.code) + "; tarvex reads only the first, " +
                std::to_string(earlier.code);
  report
      .add(again.at,
           same ? Rule::kRegistryNameRepeated : Rule::kRegistryNameRedefined,
           text)
      .notes.push_back({earlier.at, "the first definition is here"});
}

// A word close to ".define" that is none starts no entry: the name and
// code after it are skipped like any other word. Words read as an entry's
// name or code are left alone, as are those that look like comments, which
// have their own note.
void check_misspelt_define(std::string_view text, int file, LineNo line,
                           std::string_view word,
                           const std::set<const char*>& read) {
  constexpr std::string_view DEFINE = ".define";
  if (word == DEFINE || word[0] == ';' || word[0] == '#' ||
      read.count(word.data()) != 0 || !near_miss(word, DEFINE))
    return;
  Place at = place_in(text, file, line, word);
  report
      .add(at, Rule::kRegistryDefineMisspelt,
           in_quotes(word) +
               " starts no entry, so the words after it are not read as "
               "one; did you mean '.define'?")
      .fix = Fix{at, std::string(DEFINE)};
}

// Registry files have no comments: a word that looks like one starts
// nothing, and the words after it are read as usual. One note per line.
void check_comment_words(std::string_view text, int file,
                         const std::set<const char*>& read) {
  LineNo line = 1;
  LineNo noted = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (text[pos] == '\n') ++line;
    if (is_space(text[pos])) {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < text.size() && !is_space(text[end])) ++end;
    check_misspelt_define(text, file, line, text.substr(pos, end - pos), read);
    if ((text[pos] == ';' || text[pos] == '#') && noted != line) {
      noted = line;
      report.add(place_in(text, file, line, text.substr(pos, end - pos)),
                 Rule::kRegistryCommentWord,
                 "registry files have no comments: the words from " +
                     in_quotes(text.substr(pos, end - pos)) +
                     " on are read like any other");
    }
    pos = end;
  }
}

// Two facilities with one code would share their error codes: the first
// owner of each code is kept.
class CodeOwners {
 public:
  void claim(const Entry& e) {
    auto [it, fresh] = owners_.emplace(e.code, e);
    if (fresh) return;
    const Entry& owner = it->second;
    report
        .add(e.at, Rule::kRegistryCodeShared,
             "facility code " + std::to_string(e.code) + " of " +
                 in_quotes(e.name) + " is already used by " +
                 in_quotes(owner.name))
        .notes.push_back({owner.at, in_quotes(owner.name) + " has code " +
                                        std::to_string(e.code) + " here"});
  }

 private:
  std::map<int, Entry> owners_;
};

// The first entry for each name in one file, which `on_first` sees in file
// order; later ones are never read.
template <class OnFirst>
void scan_registry(RegistryFile& f, OnFirst on_first) {
  RegistryScanner scan(*f.text);
  RegistryEntry e;
  std::set<const char*> read;  // the words of the entries
  while (scan.next(e)) {
    read.insert({e.name.data(), e.code.data()});
    Subject subject{std::string(as_c_string(e.name))};
    if (!e.complete) {
      report.add(place_in(*f.text, f.file, e.line, e.name),
                 Rule::kRegistryEntryCutShort,
                 "'.define' entry cut short by the end of the file");
      if (e.name.empty()) continue;
    } else {
      check_code(e, f);
    }
    if (const RegistryEntry* first = f.names.add(e))
      check_again(f.entry(*first), f.entry(e));
    else
      on_first(f.entry(e));
  }
  check_comment_words(*f.text, f.file, read);
}

// What the lookup finds: the main file's entries, and the local file's for
// names the main file lacks.
void scan_both(Registry& reg) {
  CodeOwners owners;
  scan_registry(reg.main, [&owners](const Entry& e) {
    if (e.code != NOT_HERE) owners.claim(e);
  });
  if (!reg.local.exists) return;
  scan_registry(reg.local, [&reg, &owners](const Entry& e) {
    std::optional<Entry> main = reg.main.find(e.name);
    if (main && main->code != NOT_HERE)
      report
          .add(e.at, Rule::kRegistryLocalEntryUnread,
               "local entry for " + in_quotes(e.name) +
                   " is never read: the main registry defines it")
          .notes.push_back({main->at, "the main entry is here"});
    else if (e.code != NOT_HERE)
      owners.claim(e);
  });
}

void read_registry_file(RegistryFile& f, const std::string& path) {
  f.path = path;
  f.file = report.file(f.path);
  std::optional<std::string> text = read_file(f.path);
  f.text = std::make_unique<const std::string>(text ? std::move(*text)
                                                    : std::string());
}

}  // namespace

std::optional<Entry> RegistryFile::find(std::string_view name) const {
  const RegistryEntry* e = names.find(name);
  if (!e) return std::nullopt;
  return entry(*e);
}

std::optional<Entry> Registry::find(std::string_view longname) const {
  const RegistryFile* in = nullptr;  // the file asked last
  const RegistryEntry* e = look_up([&](std::size_t i) {
    in = i == 0 ? &main : &local;
    return in->names.find(longname);
  });
  if (!e) return std::nullopt;
  return in->entry(*e);
}

std::map<int, std::vector<Entry>> Registry::with_codes(
    const std::set<int>& codes) const {
  std::map<int, std::vector<Entry>> found;
  // In the order of the files, each entry that the lookup of its name
  // reads.
  for (const RegistryFile* f : {&main, &local}) {
    RegistryScanner scan(*f->text);
    RegistryEntry walked;
    while (scan.next(walked)) {
      Entry e = f->entry(walked);
      std::optional<Entry> read = find(e.name);
      if (codes.count(e.code) != 0 && read && read->at.file == e.at.file &&
          read->at.line == e.at.line)
        found[e.code].push_back(e);
    }
  }
  return found;
}

std::string Registry::describe() const {
  return main.path + (local.exists ? ", " + local.path
                                   : "; " + local.path + " does not exist");
}

Registry read_registry(const std::string& dir, bool quiet) {
  Registry reg;
  read_registry_file(reg.main, dir + REGISTRY_FILES[0]);
  reg.local.path = dir + REGISTRY_FILES[1];
  std::error_code ec;
  reg.local.exists = std::filesystem::exists(reg.local.path, ec);
  if (reg.local.exists)
    read_registry_file(reg.local, reg.local.path);
  else
    reg.local.text = std::make_unique<const std::string>();
  Muted muted(quiet);
  scan_both(reg);
  return reg;
}
