// --format=pot: a gettext template of the message texts, for translators.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "catalog.h"
#include "errors.h"

namespace {

// msgfmt -c wants these fields; msginit fills them in for a language. No
// creation date, so that the template changes only with the texts.
const char* const HEADER =
    "#, fuzzy\n"
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Project-Id-Version: PACKAGE VERSION\\n\"\n"
    "\"Report-Msgid-Bugs-To: \\n\"\n"
    "\"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\\n\"\n"
    "\"Last-Translator: FULL NAME <EMAIL@ADDRESS>\\n\"\n"
    "\"Language-Team: LANGUAGE <LL@li.org>\\n\"\n"
    "\"Language: \\n\"\n"
    "\"MIME-Version: 1.0\\n\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\"Content-Transfer-Encoding: 8bit\\n\"\n";

bool is_utf8(std::string_view s) {
  for (std::size_t i = 0, len = 0; i < s.size(); i += len) {
    len = static_cast<unsigned char>(s[i]) < 0x80 ? 1 : utf8_sequence(s, i);
    if (len == 0) return false;
  }
  return true;
}

// A text that is a macro has no msgid the catalogue knows; the empty msgid
// is the header's; gettext looks a text up byte for byte, so one that is no
// UTF-8 could not be written as the UTF-8 template wants; and gettext keeps
// the byte 4 to part a msgid from its context, which msgfmt refuses in one.
bool translatable(std::string_view text) {
  return !text.empty() && text.find('\x04') == std::string::npos &&
         is_utf8(text);
}
bool translatable(const std::optional<std::string_view>& text) {
  return text && translatable(*text);
}

// The uses of an entry: a stretch of Entries::uses.
struct UseRun {
  const std::size_t* first;
  const std::size_t* last;
  const std::size_t* begin() const { return first; }
  const std::size_t* end() const { return last; }
  std::size_t front() const { return *first; }
};

// An entry of the template: a message text or (when asked) an explanation,
// with the uses that share it (the places of their code lines among all the
// catalogue's, in catalogue order), and whether it has the msgctxt of its one
// use's macro name. Its uses are found one by one and then laid out, each
// entry's together, in one array: a code of a text of its own, as most are,
// costs no array of its own.
struct PotEntry {
  bool doc;
  bool context;
  std::size_t first_use;  // the one whose text it shows
  std::size_t last_use;   // so far
  std::size_t count;      // of its uses
  std::size_t start = 0;  // where they stand in Entries::uses
};

// The translatable texts, each one entry with its uses, the entries in the
// order their texts are first used. Texts are told apart by their bytes.
struct Entries {
  const Catalog* catalog;
  std::vector<std::size_t> firsts;  // each facility's first index
  std::vector<PotEntry> list;
  std::vector<std::size_t> uses;
  UseRun uses_of(const PotEntry& entry) const {
    const std::size_t* first = uses.data() + entry.start;
    return {first, first + entry.count};
  }
  std::size_t facility_of(std::size_t use) const {
    auto after = std::upper_bound(firsts.begin(), firsts.end(), use);
    return static_cast<std::size_t>(after - firsts.begin()) - 1;
  }
  const CatalogFacility& facility(std::size_t use) const {
    return catalog->facilities[facility_of(use)];
  }
  const CatalogError& error(std::size_t use) const {
    std::size_t k = facility_of(use);
    return catalog->facilities[k].errors[use - firsts[k]];
  }
  std::string_view text(const PotEntry& entry) const {
    const CatalogError& e = error(entry.first_use);
    return entry.doc ? std::string_view(e.doc) : *e.text;
  }
};

// The entries' texts by code line: its message text, then its explanation.
template <class Each>
void each_text(const Catalog& catalog, bool docs, Each each) {
  std::size_t index = 0;
  for (const CatalogFacility& f : catalog.facilities)
    for (const CatalogError& e : f.errors) {
      if (translatable(e.text)) each(false, *e.text, index);
      if (docs && translatable(std::string_view(e.doc)))
        each(true, e.doc, index);
      ++index;
    }
}

Entries entries(const Catalog& catalog) {
  Entries all{&catalog, {}, {}, {}};
  std::size_t index = 0;
  for (const CatalogFacility& f : catalog.facilities) {
    all.firsts.push_back(index);
    index += f.errors.size();
  }
  const PotContext context = catalog.pot.context;
  // An explanation that is also a message text is one msgid with it, as
  // gettext takes a msgid once; its entry is that of its first use.
  // The codes of each text, counted once a code, and its last; only a
  // shared context asks.
  std::map<std::string_view, std::pair<std::size_t, std::size_t>> codes;
  if (context == PotContext::kShared)
    each_text(catalog, catalog.pot.docs,
              [&codes](bool, std::string_view text, std::size_t use) {
                auto [at, fresh] = codes.emplace(text, std::pair{use, 1});
                if (!fresh && at->second.first != use)
                  at->second = {use, at->second.second + 1};
              });
  std::map<std::string_view, std::size_t> entry_of;  // a text's entry
  // Each use found, in catalogue order, with its entry.
  std::vector<std::pair<std::size_t, std::size_t>> found;
  each_text(catalog, catalog.pot.docs,
            [&](bool doc, std::string_view text, std::size_t use) {
              bool own =
                  context == PotContext::kAll ||
                  (context == PotContext::kShared && codes[text].second > 1);
              // A code whose explanation is its text has one entry of it.
              if (own && !all.list.empty() && all.list.back().context &&
                  all.list.back().first_use == use &&
                  all.text(all.list.back()) == text)
                return;
              std::size_t k = all.list.size();
              if (!own) {
                auto [at, fresh] = entry_of.emplace(text, k);
                k = at->second;
              }
              if (k == all.list.size())
                all.list.push_back({doc, own, use, use, 0});
              PotEntry& entry = all.list[k];
              if (entry.count > 0 && entry.last_use == use) return;
              entry.last_use = use;
              ++entry.count;
              found.emplace_back(k, use);
            });
  std::size_t start = 0;
  for (PotEntry& entry : all.list) {
    entry.start = start;
    start += entry.count;
    entry.count = 0;
  }
  all.uses.resize(start);
  for (auto [k, use] : found) {
    PotEntry& entry = all.list[k];
    all.uses[entry.start + entry.count++] = use;
  }
  return all;
}

void put_po_string(std::string& out, std::string_view s) {
  out += '"';
  std::size_t plain = 0;  // where the bytes not yet appended start
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto byte = static_cast<unsigned char>(s[i]);
    if (byte != '"' && byte != '\\' && !is_control(byte)) continue;
    out.append(s.data() + plain, i - plain);
    out += '\\';
    if (char letter = c_escape_letter(s[i]))
      out += letter;
    else
      append_octal(out, byte);
    plain = i + 1;
  }
  out.append(s.data() + plain, s.size() - plain);
  out += '"';
}

// A text that the formatter formats for some code line is a C format, and
// msgfmt -c then checks a translation's conversions against it; one that it
// writes as it stands is not, whatever its '%' look like.
// `format` and `args` hold the text and each use's argument word as C
// strings.
const char* format_flag(const Entries& all, const PotEntry& entry,
                        std::string& format, std::string& args) {
  std::string_view text = all.text(entry);
  if (text.find('%') == std::string::npos) return nullptr;
  if (entry.doc) return "no-c-format";
  format.assign(text);
  for (std::size_t use : all.uses_of(entry)) {
    args.assign(all.error(use).args);
    if (errfac_fits(format.c_str(), args.c_str()) != 0) return "c-format";
  }
  return "no-c-format";
}

void put_entry(std::string& out, const Entries& all, const PotEntry& entry,
               std::string& format, std::string& args) {
  const UseRun uses = all.uses_of(entry);
  out += "\n";
  for (std::size_t use : uses) {
    const CatalogError& e = all.error(use);
    out += "#. ";
    if (entry.doc) out += "the explanation of ";
    out += all.facility(use).prefix;
    out += e.name;
    if (!entry.doc) {
      out += ", argument word \"";
      out += e.args;
      out += '"';
    }
    out += '\n';
    spill(out);
  }
  for (std::size_t use : uses) {
    out += "#: ";
    out += all.facility(use).file;
    out += ':';
    append_number(out, all.error(use).line);
    out += '\n';
    spill(out);
  }
  if (const char* flag = format_flag(all, entry, format, args)) {
    out += "#, ";
    out += flag;
    out += '\n';
  }
  if (entry.context) {
    const CatalogError& e = all.error(uses.front());
    out += "msgctxt ";
    put_po_string(out, all.facility(uses.front()).prefix + std::string(e.name));
    out += '\n';
  }
  out += "msgid ";
  put_po_string(out, all.text(entry));
  out += "\nmsgstr \"\"\n";
}

}  // namespace

// A use's place is written "#: FILE:LINE", and a newline in the file's name
// would end that line: gettext has no way to write one.
// It spells no names.
std::vector<SpelledNames> check_pot(const Catalog& catalog) {
  for (const CatalogFacility& f : catalog.facilities) {
    if (f.file.find('\n') == std::string::npos) continue;
    std::string shown;
    for (char c : f.file)
      shown += c == '\n' ? std::string("\\n") : std::string(1, c);
    report_unwritable({report.file(f.file), 0}, "the file name", shown,
                      "a gettext template",
                      "the line naming a use's place would end at its newline");
  }
  return {};
}

void write_pot(std::string& out, const Catalog& catalog) {
  out += HEADER;
  Entries all = entries(catalog);
  std::string format, args;  // a text and a use's argument word as C strings
  for (const PotEntry& entry : all.list) {
    put_entry(out, all, entry, format, args);
    spill(out);
  }
}
