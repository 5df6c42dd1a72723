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
  for (std::size_t i = 0, len = 0; i < s.size(); i += len) {
    len = static_cast<unsigned char>(s[i]) < 0x80 ? 1 : utf8_sequence(s, i);
    if (len == 0) return false;
  }
  return true;
}

// A text that is a macro has no msgid the catalogue knows; the empty msgid
// is the header's; and gettext looks a text up byte for byte, so one that is
// no UTF-8 could not be written as the UTF-8 template wants.
bool translatable(const std::optional<std::string>& text) {
  return text && !text->empty() && is_utf8(*text);
}

// A code line whose text is translatable, and the next one with its text.
struct Use {
  const CatalogFacility* facility;
  const CatalogError* error;
  std::size_t next;  // into the uses; NONE for the last
};
constexpr std::size_t NONE = ~std::size_t{0};

// One msgid, and the first and last of its uses in catalogue order.
struct TextEntry {
  const std::string* text;
  std::size_t first;
  std::size_t last;
};

struct Entries {
  std::vector<TextEntry> texts;  // in the order they first stand
  std::vector<Use> uses;
};

// An ordered map finds each text's entry, so that no set of texts makes the
// lookup slow.
Entries entries(const Catalog& catalog) {
  Entries all;
  std::map<std::string_view, std::size_t> by_text;
  for (const CatalogFacility& f : catalog.facilities)
    for (const CatalogError& e : f.errors) {
      if (!translatable(e.text)) continue;
      std::size_t use = all.uses.size();
      all.uses.push_back({&f, &e, NONE});
      auto [it, fresh] = by_text.emplace(*e.text, all.texts.size());
      if (fresh) {
        all.texts.push_back({&*e.text, use, use});
      } else {
        TextEntry& entry = all.texts[it->second];
        all.uses[entry.last].next = use;
        entry.last = use;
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
    out.append(s, plain, i - plain);
    out += '\\';
    if (char letter = c_escape_letter(s[i]))
      out += letter;
    else
      append_octal(out, byte);
    plain = i + 1;
  }
  out.append(s, plain, s.size() - plain);
  out += '"';
}

// A text that the formatter formats for some code line is a C format, and
// msgfmt -c then checks a translation's conversions against it; one that it
// writes as it stands is not, whatever its '%' look like.
const char* format_flag(const Entries& all, const TextEntry& entry,
                        std::string& args) {
  if (entry.text->find('%') == std::string::npos) return nullptr;
  for (std::size_t u = entry.first; u != NONE; u = all.uses[u].next) {
    args.assign(all.uses[u].error->args);
    if (errfac_fits(entry.text->c_str(), args.c_str()) != 0) return "c-format";
  }
  return "no-c-format";
}

void put_entry(std::string& out, const Entries& all, const TextEntry& entry,
               std::string& args) {
  out += "\n";
  for (std::size_t u = entry.first; u != NONE; u = all.uses[u].next) {
    const Use& use = all.uses[u];
    out += "#. ";
    out += use.facility->prefix;
    out += use.error->name;
    out += ", argument word \"";
    out += use.error->args;
    out += "\"\n";
    spill(out);
  }
  for (std::size_t u = entry.first; u != NONE; u = all.uses[u].next) {
    const Use& use = all.uses[u];
    out += "#: ";
    out += use.facility->file;
    out += ':';
    out += std::to_string(use.error->line);
    out += '\n';
    spill(out);
  }
  if (const char* flag = format_flag(all, entry, args)) {
    out += "#, ";
    out += flag;
    out += '\n';
  }
  out += "msgid ";
  put_po_string(out, *entry.text);
  out += "\nmsgstr \"\"\n";
}

// A use's place is written "#: FILE:LINE", and a newline in the file's name
// would end that line: gettext has no way to write one.
void refuse_newline_in_paths(const Catalog& catalog) {
  for (const CatalogFacility& f : catalog.facilities) {
    if (f.file.find('\n') == std::string::npos) continue;
    std::string shown;
    for (char c : f.file)
      shown += c == '\n' ? std::string("\\n") : std::string(1, c);
    fatal("tarvex-catalog: " + in_quotes(shown) +
          ": a template cannot name a file whose name holds a newline\n");
  }
}

}  // namespace

void write_pot(std::string& out, const Catalog& catalog) {
  refuse_newline_in_paths(catalog);
  out += HEADER;
  Entries all = entries(catalog);
  std::string args;  // a use's argument word as a C string
  for (const TextEntry& entry : all.texts) {
    put_entry(out, all, entry, args);
    spill(out);
  }
}
