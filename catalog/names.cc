// What the writers of other languages' source share: the check of the names
// a language must write, and the include guard of a generated header.
#include <map>
#include <set>

#include "catalog.h"

void report_unwritable(Place at, std::string_view what, std::string_view name,
                       std::string_view language, const char* problem) {
  report.add(at, Rule::kErrorNameNotIdentifier,
             std::string(what) + " " + in_quotes(name) +
                 " cannot be written in " + std::string(language) + ": " +
                 problem);
}

namespace {

// A name written as one written before it, at `first`.
void report_repeated(Place at, Place first, std::string_view what,
                     std::string_view name, std::string_view language,
                     std::string_view written, std::string_view whose) {
  Diagnostic& d =
      report.add(at, Rule::kErrorNameRepeated,
                 std::string(what) + " " + in_quotes(name) + " is written in " +
                     std::string(language) + " as " + in_quotes(written) +
                     ", as is " + std::string(whose));
  d.notes.push_back({first, "the other one is here"});
}

// Where utf8_sequence() finds no sequence at i: how many bytes from i begin
// one before it breaks off, at least the one. The ranges are that
// function's.
std::size_t broken_sequence(std::string_view s, std::size_t i) {
  auto lead = static_cast<unsigned char>(s[i]);
  std::size_t len = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 1;
  unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  std::size_t n = 1;
  while (n < len && i + n < s.size()) {
    auto next = static_cast<unsigned char>(s[i + n]);
    if (next < low || next > high) break;
    low = 0x80;
    high = 0xBF;
    ++n;
  }
  return n;
}

}  // namespace

std::vector<SpelledNames> check_spelling(const Catalog& catalog, Speller spell,
                                         std::string_view language) {
  std::vector<SpelledNames> names;
  // Long names are checked against those of the other facilities, which
  // the same document declares beside them.
  std::map<std::string, const CatalogFacility*> types;
  for (const CatalogFacility& f : catalog.facilities) {
    // The catalogue keeps no line of the '.facility' directive; the registry
    // entry that gives the code names the long name too.
    Place entry{report.file(f.registry_file), f.registry_line};
    Spelling type = spell(f.name, true);
    if (type.problem) {
      report_unwritable(entry, "the long name", f.name, language, type.problem);
    } else {
      auto [at, added] = types.emplace(type.name, &f);
      const CatalogFacility& other = *at->second;
      if (!added && other.name != f.name)
        report_repeated(
            entry, {report.file(other.registry_file), other.registry_line},
            "the long name", f.name, language, type.name, "another facility's");
    }
    // The code names of a facility differ, so two can be written alike only
    // as what the language writes one of them otherwise: only those
    // spellings are looked up.
    std::vector<Spelling> spelled;
    spelled.reserve(f.errors.size());
    std::set<std::string> changed;
    for (const CatalogError& e : f.errors) {
      Spelling& s = spelled.emplace_back(spell(e.name, false));
      if (!s.problem && s.name != e.name) changed.insert(s.name);
    }
    int file = report.file(f.file);
    std::map<std::string, LineNo> written;
    for (std::size_t k = 0; k < f.errors.size(); ++k) {
      const CatalogError& e = f.errors[k];
      std::string_view name(e.name);
      const Spelling& s = spelled[k];
      if (s.problem) {
        report_unwritable({file, e.line}, "the code name", name, language,
                          s.problem);
        continue;
      }
      if (changed.count(s.name) == 0) continue;
      auto [at, added] = written.emplace(s.name, e.line);
      if (!added)
        report_repeated({file, e.line}, {file, at->second}, "the code name",
                        name, language, s.name, "another of its facility");
    }
    names.push_back({std::move(type.name), std::move(spelled)});
  }
  return names;
}

void put_utf8_string(std::string& out, std::string_view s, ByteEscape escape) {
  out += '"';
  std::size_t plain = 0;  // where the bytes not yet appended start
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (is_unquoted(b)) {
      ++i;
      continue;
    }
    std::size_t len = b < 0x80 ? 1 : utf8_sequence(s, i);
    if (len > 1) {
      i += len;
      continue;
    }
    out.append(s.data() + plain, i - plain);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += s[i];
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\t') {
      out += "\\t";
    } else if (len == 0) {
      len = broken_sequence(s, i);
      escape(out, s.substr(i, len), false);
    } else {
      escape(out, s.substr(i, 1), true);
    }
    i += len;
    plain = i;
  }
  out.append(s.data() + plain, s.size() - plain);
  out += '"';
}

namespace {

// The same for the same definitions.
std::string guard_name(const Catalog& catalog, std::string_view format) {
  std::string guard = "TARVEX_" + std::string(format) + "_";
  for (const CatalogFacility& f : catalog.facilities) {
    guard += f.prefix;
    if (!f.prefix.empty() && f.prefix.back() != '_') guard += '_';
  }
  return guard + "H";
}

}  // namespace

void write_guarded(std::string& out, const Catalog& catalog,
                   std::string_view format, std::string_view opening,
                   std::string_view preamble, FacilityWriter put_facility) {
  std::string guard = guard_name(catalog, format);
  out += opening;
  out += "#ifndef ";
  out += guard;
  out += "\n#define ";
  out += guard;
  out += '\n';
  out += preamble;
  for (const CatalogFacility& f : catalog.facilities) {
    put_facility(out, f);
    spill(out);
  }
  out += "\n#endif\n";
}
