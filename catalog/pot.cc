// --format=pot: a gettext template of the message texts, for translators.
#include <algorithm>
#include <cstdint>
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

// A code line whose text is translatable: its place among all the
// catalogue's code lines, and 32 bits of the hash of its text, keyed afresh
// every run, which the uses are sorted by, so that a catalogue of millions
// is sorted by integers in eight bytes a line, and no set of texts can make
// many of them collide.
struct Use {
  std::uint32_t hash;
  std::uint32_t index;
  bool operator<(const Use& o) const {
    return hash != o.hash ? hash < o.hash : index < o.index;
  }
};

// The uses sorted so that each text's are together, in catalogue order; each
// entry is where one text's uses start there, in the order the texts first
// stand. Nothing written depends on the hash: texts are told apart by their
// bytes, and placed by their uses.
struct Entries {
  const Catalog* catalog;
  std::vector<std::size_t> firsts;  // each facility's first index
  std::vector<Use> uses;
  // Each text's first use and where its uses start in `uses`.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> starts;
  std::size_t facility_of(const Use& use) const {
    auto after = std::upper_bound(firsts.begin(), firsts.end(), use.index);
    return static_cast<std::size_t>(after - firsts.begin()) - 1;
  }
  const CatalogFacility& facility(const Use& use) const {
    return catalog->facilities[facility_of(use)];
  }
  const CatalogError& error(const Use& use) const {
    std::size_t k = facility_of(use);
    return catalog->facilities[k].errors[use.index - firsts[k]];
  }
  const std::string& text(const Use& use) const { return *error(use).text; }
  bool same(std::size_t a, std::size_t b) const {
    return uses[a].hash == uses[b].hash && text(uses[a]) == text(uses[b]);
  }
  // The uses of the text whose entry is the k-th in `starts`.
  std::pair<std::size_t, std::size_t> entry(std::size_t k) const {
    std::size_t from = starts[k].second;
    std::size_t to = from + 1;
    while (to < uses.size() && same(from, to)) ++to;
    return {from, to};
  }
};

Entries entries(const Catalog& catalog) {
  Entries all{&catalog, {}, {}, {}};
  std::size_t count = 0;
  std::size_t translatable_count = 0;
  for (const CatalogFacility& f : catalog.facilities) {
    all.firsts.push_back(count);
    count += f.errors.size();
    translatable_count += static_cast<std::size_t>(std::count_if(
        f.errors.begin(), f.errors.end(),
        [](const CatalogError& e) { return translatable(e.text); }));
  }
  all.uses.reserve(translatable_count);
  std::uint32_t index = 0;
  for (const CatalogFacility& f : catalog.facilities)
    for (const CatalogError& e : f.errors) {
      if (translatable(e.text))
        all.uses.push_back(
            {static_cast<std::uint32_t>(NameHash()(*e.text)), index});
      ++index;
    }
  std::sort(all.uses.begin(), all.uses.end());
  // Texts whose hashes collide are sorted apart by their bytes.
  for (std::size_t from = 0, to = 0; from < all.uses.size(); from = to) {
    for (to = from + 1;
         to < all.uses.size() && all.uses[to].hash == all.uses[from].hash;)
      ++to;
    bool one_text = true;
    for (std::size_t i = from + 1; i < to && one_text; ++i)
      one_text = all.text(all.uses[i]) == all.text(all.uses[from]);
    if (!one_text)
      std::sort(all.uses.begin() + static_cast<std::ptrdiff_t>(from),
                all.uses.begin() + static_cast<std::ptrdiff_t>(to),
                [&all](const Use& a, const Use& b) {
                  int c = all.text(a).compare(all.text(b));
                  return c != 0 ? c < 0 : a.index < b.index;
                });
  }
  // A text's first use is the first of its run: the runs are ordered by it.
  for (std::size_t i = 0; i < all.uses.size(); ++i)
    if (i == 0 || !all.same(i - 1, i))
      all.starts.emplace_back(all.uses[i].index, static_cast<std::uint32_t>(i));
  std::sort(all.starts.begin(), all.starts.end());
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
const char* format_flag(const Entries& all, std::size_t from, std::size_t to,
                        std::string& args) {
  const std::string& text = all.text(all.uses[from]);
  if (text.find('%') == std::string::npos) return nullptr;
  for (std::size_t i = from; i < to; ++i) {
    args.assign(all.error(all.uses[i]).args);
    if (errfac_fits(text.c_str(), args.c_str()) != 0) return "c-format";
  }
  return "no-c-format";
}

void put_entry(std::string& out, const Entries& all, std::size_t k,
               std::string& args) {
  auto [from, to] = all.entry(k);
  out += "\n";
  for (std::size_t i = from; i < to; ++i) {
    const Use& use = all.uses[i];
    const CatalogError& e = all.error(use);
    out += "#. ";
    out += all.facility(use).prefix;
    out += e.name;
    out += ", argument word \"";
    out += e.args;
    out += "\"\n";
    spill(out);
  }
  for (std::size_t i = from; i < to; ++i) {
    const Use& use = all.uses[i];
    out += "#: ";
    out += all.facility(use).file;
    out += ':';
    append_number(out, static_cast<long long>(all.error(use).line));
    out += '\n';
    spill(out);
  }
  if (const char* flag = format_flag(all, from, to, args)) {
    out += "#, ";
    out += flag;
    out += '\n';
  }
  out += "msgid ";
  put_po_string(out, all.text(all.uses[from]));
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
  for (std::size_t k = 0; k < all.starts.size(); ++k) {
    put_entry(out, all, k, args);
    spill(out);
  }
}
