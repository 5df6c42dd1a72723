// The registry checks: what the generator's lookup would find, and what in
// the two registry files it would misread or never read.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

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
  bool fine = plain && value >= -32768 && value <= 32767 && value != -1;
  if (!fine && !report.keeps(at))
    report.add(at, Rule::registry_code_not_a_number, {});
  else if (code_value(w) == -1)
    report.add(at, Rule::registry_code_minus_one,
               "code " + in_quotes(w) + " of " + in_quotes(e.name) +
                   " reads as -1, which tarvex takes as not found");
  else if (!plain || value < -32768 || value > 32767)
    report.add(at, Rule::registry_code_not_a_number,
               "code " + in_quotes(w) + " of " + in_quotes(e.name) +
                   " is not a decimal number from -32768 to 32767; tarvex "
                   "reads it as " +
                   std::to_string(code_value(w)));
}

void check_again(const Entry& earlier, const Entry& again) {
  std::string_view name = again.name;
  bool same = earlier.code == again.code;
  if (!report.keeps(again.at)) {
    report.add(
        again.at,
        same ? Rule::registry_name_repeated : Rule::registry_name_redefined,
        {});
    return;
  }
  std::string text =
      same
          ? in_quotes(name) + " is defined again with the same code"
          : in_quotes(name) + " is defined again with code " +
                std::to_string(again.code) + "; tarvex reads only the first, " +
                std::to_string(earlier.code);
  report
      .add(again.at,
           same ? Rule::registry_name_repeated : Rule::registry_name_redefined,
           text)
      .notes.push_back({earlier.at, "the first definition is here"});
}

// Registry files have no comments: a word that looks like one starts
// nothing, and the words after it are read as usual. One note per line.
void check_comment_words(std::string_view text, int file) {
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
    if ((text[pos] == ';' || text[pos] == '#') && noted != line) {
      noted = line;
      report.add({file, line}, Rule::registry_comment_word,
                 "registry files have no comments: the words from " +
                     in_quotes(text.substr(pos, end - pos)) +
                     " on are read like any other");
    }
    pos = end;
  }
}

// Two facilities with one code would share their error codes. Codes are 16
// bits, so one slot per possible code holds its first owner.
class CodeOwners {
 public:
  void claim(const Entry& e) {
    std::optional<Entry>& owner = owners_[static_cast<std::uint16_t>(e.code)];
    if (!owner) {
      owner = e;
      return;
    }
    if (!report.keeps(e.at)) {
      report.add(e.at, Rule::registry_code_shared, {});
      return;
    }
    report
        .add(e.at, Rule::registry_code_shared,
             "facility code " + std::to_string(e.code) + " of " +
                 in_quotes(e.name) + " is already used by " +
                 in_quotes(owner->name))
        .notes.push_back({owner->at, in_quotes(owner->name) + " has code " +
                                         std::to_string(e.code) + " here"});
  }

 private:
  std::array<std::optional<Entry>, 65536> owners_{};
};

using FirstEntrySink = std::function<void(const Entry&)>;

// The first entry for each name in one file, which `on_first` sees in file
// order; later ones are never read.
void scan_registry(const std::string& path, std::string_view text,
                   EntryTable& first, const FirstEntrySink& on_first) {
  int file = report.file(path);
  RegistryScanner scan(text);
  RegistryEntry e;
  while (scan.next(e)) {
    if (!e.complete) {
      report.add({file, e.line}, Rule::registry_entry_cut_short,
                 "'.define' entry cut short by the end of the file");
      if (e.name.empty()) continue;
    } else {
      check_code(e, file);
    }
    Entry entry{as_c_string(e.name), code_value(e.code), {file, e.line}};
    auto [found, fresh] = first.insert(entry);
    if (fresh)
      on_first(*found);
    else
      check_again(*found, entry);
  }
  check_comment_words(text, file);
}

// What the lookup finds: the main file's entries, and the local file's for
// names the main file lacks.
void scan_both(Registry& reg) {
  auto owners = std::make_unique<CodeOwners>();
  scan_registry(reg.main_path, reg.main_text, reg.main_first,
                [&owners](const Entry& e) {
                  if (e.code != -1) owners->claim(e);
                });
  if (!reg.local_exists) return;
  scan_registry(reg.local_path, reg.local_text, reg.local_first,
                [&reg, &owners](const Entry& e) {
                  const Entry* main = reg.main_first.find(e.name);
                  if (main && main->code != -1)
                    report
                        .add(e.at, Rule::registry_local_entry_unread,
                             "local entry for " + in_quotes(e.name) +
                                 " is never read: the main registry defines it")
                        .notes.push_back({main->at, "the main entry is here"});
                  else if (e.code != -1)
                    owners->claim(e);
                });
}

}  // namespace

std::size_t EntryTable::slot_of(std::string_view name,
                                std::uint32_t hash) const {
  std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  for (; slots_[i].index != 0; i = (i + 1) & mask)
    if (slots_[i].hash == hash && entries_[slots_[i].index - 1].name == name)
      break;
  return i;
}

void EntryTable::grow() {
  std::vector<Slot> old(std::max<std::size_t>(16, 2 * slots_.size()));
  old.swap(slots_);
  std::size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.index == 0) continue;
    std::size_t i = s.hash & mask;
    while (slots_[i].index != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

std::pair<const Entry*, bool> EntryTable::insert(const Entry& e) {
  // At most half full, so that a probe ends soon.
  if (2 * (entries_.size() + 1) > slots_.size()) grow();
  auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>()(e.name));
  Slot& slot = slots_[slot_of(e.name, hash)];
  if (slot.index != 0) return {&entries_[slot.index - 1], false};
  entries_.push_back(e);
  slot = {hash, static_cast<std::uint32_t>(entries_.size())};
  return {&entries_.back(), true};
}

const Entry* EntryTable::find(std::string_view name) const {
  if (slots_.empty()) return nullptr;
  auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>()(name));
  const Slot& slot = slots_[slot_of(name, hash)];
  return slot.index != 0 ? &entries_[slot.index - 1] : nullptr;
}

const Entry* Registry::find(std::string_view longname) const {
  const Entry* e = main_first.find(longname);
  if (e && e->code != -1) return e;
  e = local_first.find(longname);
  return e && e->code != -1 ? e : nullptr;
}

std::unordered_map<int, std::vector<const Entry*>> Registry::with_codes(
    const std::unordered_set<int>& codes) const {
  std::unordered_map<int, std::vector<const Entry*>> found;
  for (const EntryTable* t : {&main_first, &local_first})
    for (const Entry& e : t->entries())
      if (codes.count(e.code) != 0 && find(e.name) == &e)
        found[e.code].push_back(&e);
  return found;
}

std::string Registry::describe() const {
  return main_path + (local_exists ? ", " + local_path
                                   : "; " + local_path + " does not exist");
}

Registry read_registry(const std::string& dir, bool quiet) {
  Registry reg;
  reg.main_path = dir + REGISTRY_FILES[0];
  reg.local_path = dir + REGISTRY_FILES[1];
  std::error_code ec;
  reg.local_exists = std::filesystem::exists(reg.local_path, ec);
  if (auto text = read_file(reg.main_path)) reg.main_text = std::move(*text);
  if (reg.local_exists)
    if (auto text = read_file(reg.local_path))
      reg.local_text = std::move(*text);
  report.mute(quiet);
  scan_both(reg);
  report.mute(false);
  return reg;
}
