// The registry checks: what the generator's lookup would find, and what in
// the two registry files it would misread or never read.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "lint.h"
#include "tarvex.h"

namespace {

// A code word is fine as a plain decimal number that fits in 16 bits and is
// not -1, which the lookup takes for "not here".
void check_code(const RegistryEntry& e, int file) {
  std::string_view w = e.code;
  std::string_view digits = w.substr(w.substr(0, 1) == "-" ? 1 : 0);
  bool plain = !digits.empty() && digits.size() <= 5 &&
               digits.find_first_not_of("0123456789") == std::string_view::npos;
  long value = plain ? std::stol(std::string(w)) : 0;
  Place at{file, e.code_line};
  if (code_value(w) == -1)
    report.add(at, Kind::error,
               "code " + in_quotes(w) + " of " + in_quotes(e.name) +
                   " reads as -1, which tarvex takes as not found");
  else if (!plain || value < -32768 || value > 32767)
    report.add(at, Kind::error,
               "code " + in_quotes(w) + " of " + in_quotes(e.name) +
                   " is not a decimal number from -32768 to 32767; tarvex "
                   "reads it as " +
                   std::to_string(code_value(w)));
}

void check_again(std::string_view name, const Entry& earlier,
                 const Entry& again) {
  bool same = earlier.code == again.code;
  std::string text =
      same
          ? in_quotes(name) + " is defined again with the same code"
          : in_quotes(name) + " is defined again with code " +
                std::to_string(again.code) + "; tarvex reads only the first, " +
                std::to_string(earlier.code);
  report.add(again.at, same ? Kind::warning : Kind::error, text)
      .notes.push_back({earlier.at, "the first definition is here"});
}

// Registry files have no comments: a word that looks like one starts
// nothing, and the words after it are read as usual. One note per line.
void check_comment_words(std::string_view text, int file) {
  int line = 1;
  int noted = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (text[pos] == '\n') ++line;
    if (is_space(text[pos])) {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < text.size() && !is_space(text[end])) ++end;
    if ((text[pos] == ';' || text[pos] == '#') && noted != line) {
      noted = line;
      report.add({file, line}, Kind::note,
                 "registry files have no comments: the words from " +
                     in_quotes(text.substr(pos, end - pos)) +
                     " on are read like any other");
    }
    pos = end;
  }
}

// The first entry for each name in one file; later ones are never read.
EntryMap scan_registry(const std::string& path, std::string_view text) {
  int file = report.file(path);
  EntryMap first;
  RegistryScanner scan(text);
  RegistryEntry e;
  while (scan.next(e)) {
    if (!e.complete) {
      report.add({file, e.line}, Kind::warning,
                 "'.define' entry cut short by the end of the file");
      if (e.name.empty()) continue;
    } else {
      check_code(e, file);
    }
    std::string_view name = as_c_string(e.name);
    Entry entry{code_value(e.code), {file, e.line}, first.size()};
    auto [it, fresh] = first.emplace(name, entry);
    if (!fresh) check_again(name, it->second, entry);
  }
  check_comment_words(text, file);
  return first;
}

// Entries in file order, so that reports name the earlier one first.
std::vector<std::pair<std::string_view, const Entry*>> by_place(
    const EntryMap& m) {
  std::vector<std::pair<std::string_view, const Entry*>> v;
  v.reserve(m.size());
  for (const auto& [name, e] : m) v.emplace_back(name, &e);
  std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
    return a.second->seq < b.second->seq;
  });
  return v;
}

// Two facilities with one code would share their error codes. Codes are 16
// bits, so one slot per possible code holds its first owner.
class CodeOwners {
 public:
  void claim(std::string_view name, const Entry& e) {
    auto& owner = owners_[static_cast<std::uint16_t>(e.code)];
    if (!owner.second) {
      owner = {name, &e};
      return;
    }
    report
        .add(e.at, Kind::error,
             "facility code " + std::to_string(e.code) + " of " +
                 in_quotes(name) + " is already used by " +
                 in_quotes(owner.first))
        .notes.push_back(
            {owner.second->at, in_quotes(owner.first) + " has code " +
                                   std::to_string(e.code) + " here"});
  }

 private:
  std::array<std::pair<std::string_view, const Entry*>, 65536> owners_{};
};

void check_local(const Registry& reg, CodeOwners& owners) {
  for (const auto& [name, e] : by_place(reg.local_first)) {
    auto it = reg.main_first.find(name);
    if (it != reg.main_first.end() && it->second.code != -1)
      report
          .add(e->at, Kind::warning,
               "local entry for " + in_quotes(name) +
                   " is never read: the main registry defines it")
          .notes.push_back({it->second.at, "the main entry is here"});
    else if (e->code != -1)
      owners.claim(name, *e);
  }
}

void check_lookup(const Registry& reg) {
  auto owners = std::make_unique<CodeOwners>();
  for (const auto& [name, e] : by_place(reg.main_first))
    if (e->code != -1) owners->claim(name, *e);
  check_local(reg, *owners);
}

}  // namespace

const Entry* Registry::find(std::string_view longname) const {
  auto it = main_first.find(longname);
  if (it != main_first.end() && it->second.code != -1) return &it->second;
  it = local_first.find(longname);
  if (it != local_first.end() && it->second.code != -1) return &it->second;
  return nullptr;
}

std::vector<std::pair<std::string_view, const Entry*>> Registry::with_code(
    int code) const {
  std::vector<std::pair<std::string_view, const Entry*>> found;
  for (const EntryMap* m : {&main_first, &local_first})
    for (const auto& [name, e] : by_place(*m))
      if (e->code == code && find(name) == e) found.emplace_back(name, e);
  return found;
}

std::string Registry::describe() const {
  return main_path + (local_exists ? ", " + local_path
                                   : "; " + local_path + " does not exist");
}

Registry read_registry(const std::string& dir, bool quiet) {
  Registry reg;
  reg.main_path = dir + "/tarvex_t";
  reg.local_path = dir + "/tarvex_t.loc";
  std::error_code ec;
  reg.local_exists = std::filesystem::exists(reg.local_path, ec);
  if (auto text = read_file(reg.main_path)) reg.main_text = std::move(*text);
  if (reg.local_exists)
    if (auto text = read_file(reg.local_path))
      reg.local_text = std::move(*text);
  report.mute(quiet);
  reg.main_first = scan_registry(reg.main_path, reg.main_text);
  if (reg.local_exists)
    reg.local_first = scan_registry(reg.local_path, reg.local_text);
  check_lookup(reg);
  report.mute(false);
  return reg;
}
