// --format=pot: a gettext template of the message texts, for translators.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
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
bool translatable(const std::optional<std::string>& text) {
  return text && !text->empty() && text->find('\x04') == std::string::npos &&
         is_utf8(*text);
}

// The translatable texts, each one entry with its uses (the places of its
// code lines among all the catalogue's, in catalogue order), the entries in
// the order their texts are first used. Texts are told apart by their bytes.
struct Entries {
  const Catalog* catalog;
  std::vector<std::size_t> firsts;  // each facility's first index
  std::vector<std::vector<std::size_t>> uses;  // each entry's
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
  const std::string& text(std::size_t use) const { return *error(use).text; }
};

Entries entries(const Catalog& catalog) {
  Entries all{&catalog, {}, {}};
  std::map<std::string_view, std::size_t> entry_of;  // a text's entry
  std::size_t index = 0;
  for (const CatalogFacility& f : catalog.facilities) {
    all.firsts.push_back(index);
    for (const CatalogError& e : f.errors) {
      if (translatable(e.text)) {
        auto [at, fresh] = entry_of.emplace(*e.text, all.uses.size());
        if (fresh) all.uses.emplace_back();
        all.uses[at->second].push_back(index);
      }
      ++index;
    }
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
const char* format_flag(const Entries& all,
                        const std::vector<std::size_t>& uses,
                        std::string& args) {
  const std::string& text = all.text(uses.front());
  if (text.find('%') == std::string::npos) return nullptr;
  for (std::size_t use : uses) {
    args.assign(all.error(use).args);
    if (errfac_fits(text.c_str(), args.c_str()) != 0) return "c-format";
  }
  return "no-c-format";
}

void put_entry(std::string& out, const Entries& all, std::size_t k,
               std::string& args) {
  const std::vector<std::size_t>& uses = all.uses[k];
  out += "\n";
  for (std::size_t use : uses) {
    const CatalogError& e = all.error(use);
    out += "#. ";
    out += all.facility(use).prefix;
    out += e.name;
    out += ", argument word \"";
    out += e.args;
    out += "\"\n";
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
  if (const char* flag = format_flag(all, uses, args)) {
    out += "#, ";
    out += flag;
    out += '\n';
  }
  out += "msgid ";
  put_po_string(out, all.text(uses.front()));
  out += "\nmsgstr \"\"\n";
}

}  // namespace

// A use's place is written "#: FILE:LINE", and a newline in the file's name
// would end that line: gettext has no way to write one.
void check_pot(const Catalog& catalog) {
  for (const CatalogFacility& f : catalog.facilities) {
    if (f.file.find('\n') == std::string::npos) continue;
    std::string shown;
    for (char c : f.file)
      shown += c == '\n' ? std::string("\\n") : std::string(1, c);
    report_unwritable({report.file(f.file), 0}, "the file name", shown,
                      "a gettext template",
                      "the line naming a use's place would end at its newline");
  }
}

void write_pot(std::string& out, const Catalog& catalog) {
  out += HEADER;
  Entries all = entries(catalog);
  std::string args;  // a use's argument word as a C string
  for (std::size_t k = 0; k < all.uses.size(); ++k) {
    put_entry(out, all, k, args);
    spill(out);
  }
}
