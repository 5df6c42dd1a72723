// --format=pot: a gettext template of the message texts, for translators.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "catalog.h"
#include "errors.h"

namespace {

// One msgid and the code lines whose text it is, by facility and index.
struct PotEntry {
  std::string text;
  std::vector<std::pair<const CatalogFacility*, std::size_t>> uses;
};

// msgfmt -c wants these fields; msginit fills them in for a language. No
// creation date, so that the template changes only with the texts.
const char* const kHeader =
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
bool translatable(const std::optional<std::string_view>& text) {
  return text && !text->empty() && is_utf8(*text);
}

// Texts in the order they first stand in the catalogue.
std::vector<PotEntry> entries(const Catalog& catalog) {
  std::vector<PotEntry> list;
  std::map<std::string, std::size_t, std::less<>> index;
  std::string scratch;
  for (const CatalogFacility& f : catalog.facilities)
    for (std::size_t i = 0; i < f.size(); ++i) {
      std::optional<std::string_view> text = f.error(i, scratch).text;
      if (!translatable(text)) continue;
      auto it = index.find(*text);
      if (it == index.end()) {
        it = index.emplace(std::string(*text), list.size()).first;
        list.push_back({std::string(*text), {}});
      }
      list[it->second].uses.emplace_back(&f, i);
    }
  return list;
}

void put_po_string(Document& out, std::string_view s) {
  out.put('"');
  for (char c : s) {
    auto byte = static_cast<unsigned char>(c);
    if (char letter = c_escape_letter(c)) {
      out.put('\\');
      out.put(letter);
    } else if (byte < 0x20 || byte == 0x7F) {
      char octal[8];
      (void)std::snprintf(octal, sizeof octal, "\\%03o", byte);
      out.put(octal);
    } else {
      out.put(c);
    }
  }
  out.put('"');
}

// A text that the formatter formats for some code line is a C format, and
// msgfmt -c then checks a translation's conversions against it; one that it
// writes as it stands is not, whatever its '%' look like.
const char* format_flag(const PotEntry& entry) {
  if (entry.text.find('%') == std::string::npos) return nullptr;
  std::string scratch;
  bool formatted = std::any_of(
      entry.uses.begin(), entry.uses.end(), [&](const auto& use) {
        std::string args(use.first->error(use.second, scratch).args);
        return errfac_fits(entry.text.c_str(), args.c_str()) != 0;
      });
  return formatted ? "c-format" : "no-c-format";
}

void put_entry(Document& out, const PotEntry& entry) {
  std::string scratch;
  out.put("\n");
  for (const auto& [fac, i] : entry.uses) {
    CatalogError err = fac->error(i, scratch);
    out.put("#. ");
    out.put(err.prefix);
    out.put(err.name);
    out.put(", argument word \"");
    out.put(err.args);
    out.put("\"\n");
  }
  for (const auto& [fac, i] : entry.uses) {
    out.put("#: ");
    out.put(fac->file);
    out.put(':');
    out.put_number(fac->error(i, scratch).line);
    out.put('\n');
  }
  if (const char* flag = format_flag(entry)) {
    out.put("#, ");
    out.put(flag);
    out.put('\n');
  }
  out.put("msgid ");
  put_po_string(out, entry.text);
  out.put("\nmsgstr \"\"\n");
}

}  // namespace

void write_pot(Document& out, const Catalog& catalog) {
  out.put(kHeader);
  for (const PotEntry& entry : entries(catalog)) put_entry(out, entry);
}
