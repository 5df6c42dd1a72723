// --format=pot: a gettext template of the message texts, for translators.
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
  for (std::size_t i = 0, len = 0; i < s.size(); i += len)
    if ((len = utf8_sequence(s, i)) == 0) return false;
  return true;
}

// A text that is a macro has no msgid the catalogue knows; the empty msgid
// is the header's; and gettext looks a text up byte for byte, so one that is
// no UTF-8 could not be written as the UTF-8 template wants.
bool translatable(const std::optional<std::string>& text) {
  return text && !text->empty() && is_utf8(*text);
}

struct Use {
  const CatalogFacility* facility;
  const CatalogError* error;
};

// One msgid and every code line that has it, in catalogue order.
struct TextEntry {
  std::string_view text;
  std::vector<Use> uses;
};

// The entries in the order their texts first stand in the catalogue. An
// ordered map, so that no set of texts makes the lookup slow.
std::vector<TextEntry> entries(const Catalog& catalog) {
  std::vector<TextEntry> all;
  std::map<std::string_view, std::size_t> by_text;
  for (const CatalogFacility& f : catalog.facilities)
    for (const CatalogError& e : f.errors) {
      if (!translatable(e.text)) continue;
      auto [it, fresh] = by_text.emplace(*e.text, all.size());
      if (fresh) all.push_back({*e.text, {}});
      all[it->second].uses.push_back({&f, &e});
    }
  return all;
}

void put_po_string(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    auto byte = static_cast<unsigned char>(c);
    if (char letter = c_escape_letter(c)) {
      out += '\\';
      out += letter;
    } else if (is_control(byte)) {
      out += '\\';
      append_octal(out, byte);
    } else {
      out += c;
    }
  }
  out += '"';
}

// A text that the formatter formats for some code line is a C format, and
// msgfmt -c then checks a translation's conversions against it; one that it
// writes as it stands is not, whatever its '%' look like.
const char* format_flag(const TextEntry& entry) {
  if (entry.text.find('%') == std::string_view::npos) return nullptr;
  std::string format(entry.text);
  for (const Use& use : entry.uses)
    if (errfac_fits(format.c_str(), std::string(use.error->args).c_str()) != 0)
      return "c-format";
  return "no-c-format";
}

void put_entry(std::string& out, const TextEntry& entry) {
  out += "\n";
  for (const Use& use : entry.uses) {
    out += "#. ";
    out += use.facility->prefix;
    out += use.error->name;
    out += ", argument word \"";
    out += use.error->args;
    out += "\"\n";
    spill(out);
  }
  for (const Use& use : entry.uses) {
    out += "#: ";
    out += use.facility->file;
    out += ':';
    out += std::to_string(use.error->line);
    out += '\n';
    spill(out);
  }
  if (const char* flag = format_flag(entry)) {
    out += "#, ";
    out += flag;
    out += '\n';
  }
  out += "msgid ";
  put_po_string(out, entry.text);
  out += "\nmsgstr \"\"\n";
}

}  // namespace

void write_pot(std::string& out, const Catalog& catalog) {
  out += HEADER;
  for (const TextEntry& entry : entries(catalog)) {
    put_entry(out, entry);
    spill(out);
  }
}
