// The model of the definitions read, built from what tarvex-lint's reader
// sees, so that the catalogue lists what tarvex generates.
#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "ErrFac.h"
#include "catalog.h"

void append_octal(std::string& out, unsigned char byte) {
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

namespace {
OutBuf* spill_file = nullptr;
}  // namespace

void spill_into(OutBuf& file) { spill_file = &file; }

void spill_all(std::string& out) {
  if (spill_file) {
    spill_file->put(out);
    out.clear();
    return;
  }
  if (!write_all(standard_file(1), out.data(), out.size()))
    fatal("tarvex-catalog: cannot write standard output\n");
  out.clear();
}

void spill(std::string& out) {
  constexpr std::size_t PIECE = std::size_t{1} << 20;
  if (out.size() >= PIECE) spill_all(out);
}

namespace {

void check_written_name(
    std::map<std::string, std::pair<std::string, Place>>& written,
    const FacilityRecord& r) {
  std::string name = as_catalogued(r.longname);
  auto [first, fresh] =
      written.emplace(name, std::pair{std::string(r.longname), r.at});
  if (fresh || first->second.first == r.longname) return;
  report
      .add(r.at, Rule::facility_in_two_files,
           "long name " + in_quotes(name) +
               " is not UTF-8, and the catalogue writes it as that of "
               "another facility: a baseline made of it would list the "
               "facility twice")
      .notes.push_back({first->second.second, "the other facility is here"});
}

}  // namespace

// The facility's registry entry is looked up once, at its directive; the
// registry is not needed after.
Catalog read_catalog(const LintSettings& settings,
                     const std::vector<std::string>& files) {
  Catalog catalog;
  const Registry reg = read_registry(settings.regdir, false);
  DefinitionRun run(settings, reg);
  // The severity of the lines before, which most lines share.
  std::string_view word;
  int severity = 0;
  bool named = false;
  // By the long name as the documents write it, which a baseline reads
  // back: two names that are not UTF-8 may become one.
  std::map<std::string, std::pair<std::string, Place>> written;
  RecordSinks sinks;
  sinks.facility = [&catalog, &reg, &written](const FacilityRecord& r) {
    check_written_name(written, r);
    CatalogFacility& f = catalog.facilities.emplace_back();
    f.name = r.longname;
    f.prefix = r.shortname;
    f.file = report.path(r.at.file);
    if (std::optional<Entry> entry = reg.find(r.longname)) {
      f.code = entry->code;
      f.registry_file = report.path(entry->at.file);
      f.registry_line = entry->at.line;
    }
  };
  sinks.code = [&](const CodeRecord& r) {
    if (r.severity.data() != word.data()) {
      word = r.severity;
      std::string spelled(word);
      severity = severity_code(spelled);
      named = is_severity_name(spelled);
    }
    CatalogFacility& f = catalog.facilities.back();
    f.errors.push_back(
        {r.name, f.code * (1L << FAC_SHIFT) + static_cast<long>(r.number),
         severity, r.severity, named, r.args, r.written,
         literal_text(r.written), r.at.line});
  };
  for (const std::string& file : files)
    if (std::unique_ptr<LineReader> text = run.lint(file, sinks))
      catalog.texts.push_back(std::move(text));
  return catalog;
}
