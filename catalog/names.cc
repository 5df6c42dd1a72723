// What the writers of other languages' source share: the check of the names
// a language must write, and the include guard of a generated header.
#include <unordered_map>

#include "catalog.h"

namespace {

void report_unwritable(Place at, std::string_view what, std::string_view name,
                       std::string_view language, const char* problem) {
  report.add(at, Rule::error_name_not_identifier,
             std::string(what) + " " + in_quotes(name) +
                 " cannot be written in " + std::string(language) + ": " +
                 problem);
}

}  // namespace

void check_spelling(const Catalog& catalog, Speller spell,
                    std::string_view language) {
  for (const CatalogFacility& f : catalog.facilities) {
    // The catalogue keeps no line of the '.facility' directive; the registry
    // entry that gives the code names the long name too.
    if (const char* problem = spell(f.name, true).problem)
      report_unwritable({report.file(f.registry_file), f.registry_line},
                        "the long name", f.name, language, problem);
    int file = report.file(f.file);
    // Maps each spelling to the line that first used it. It starts empty for each facility, so the
    // same name in two facilities is no clash.
    std::unordered_map<std::string, LineNo> written;
    for (const CatalogError& e : f.errors) {
      std::string_view name(e.name);
      Spelling s = spell(name, false);
      if (s.problem) {
        report_unwritable({file, e.line}, "the code name", name, language,
                          s.problem);
        // A refused name must not reach the map: cxx_name, for one, returns an empty spelling with
        // its problem, and two of those would be reported as repeats.
        continue;
      }
      // emplace keeps an existing entry, so a third use of a spelling is also noted against the
      // first line, not the second.
      auto [at, added] = written.emplace(s.name, e.line);
      if (added) continue;
      Diagnostic& d =
          report.add({file, e.line}, Rule::error_name_repeated,
                     "the code name " + in_quotes(name) + " is written in " +
                         std::string(language) + " as " + in_quotes(s.name) +
                         ", as is another of its facility");
      d.notes.push_back({{file, at->second}, "the other one is here"});
    }
  }
}

void put_utf8_string(std::string& out, std::string_view s, ByteEscape escape) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = utf8_sequence(s, i);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += s[i];
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\t') {
      out += "\\t";
    } else if (b < 0x20 || b == 0x7F || len == 0) {
      // The flag is true for a control byte such as 0x07 or 0x7F, false for a stray byte such as
      // 0xFF.
      escape(out, b, len != 0);
    } else {
      out += s.substr(i, len);
    }
    // A length of 0 still advances by one byte; otherwise the loop would never end.
    i += len > 0 ? len : 1;
  }
  out += '"';
}

// Prefixes "A_" and "B" with format "CXX" give TARVEX_CXX_A_B_H: an underscore is added only after
// a prefix that lacks one. The order of the facilities is part of the name.
std::string guard_name(const Catalog& catalog, std::string_view format) {
  std::string guard = "TARVEX_" + std::string(format) + "_";
  for (const CatalogFacility& f : catalog.facilities) {
    guard += f.prefix;
    if (!f.prefix.empty() && f.prefix.back() != '_') guard += '_';
  }
  return guard + "H";
}
