// The model of the definitions read, built from what tarvex-lint's reader
// sees, so that the catalogue lists what tarvex generates.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "ErrFac.h"
#include "catalog.h"

namespace {
// Builds a Catalog by running the linter over the definition files with callbacks that append
// records as they arrive, and passes finished output on in pieces. A facility record opens a new
// CatalogFacility, and the code and note records after it go to the last one opened, so the order
// of records decides what belongs where. Link templates stay unexpanded until the files are read.
// The writers' text goes to the OutBuf given to spill_into, or to standard output while spill_file
// is null.
OutBuf* spill_file = nullptr;
}  // namespace

// Keeps the address, not a copy, so the OutBuf must outlive the last spill.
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
  // Less than 1 MiB stays in the buffer, so a writer's caller must end with spill_all.
  if (out.size() >= PIECE) spill_all(out);
}

namespace {

void check_written_name(
    std::map<std::string, std::pair<std::string, Place>>& written,
    const FacilityRecord& r) {
  std::string name = as_catalogued(r.longname);
  auto [first, fresh] =
      written.emplace(name, std::pair{std::string(r.longname), r.at});
  // When the key is taken, emplace keeps the earlier raw name and place; the same raw name again
  // is a repeat, not a merging of two names, and passes.
  if (fresh || first->second.first == r.longname) return;
  report
      .add(r.at, Rule::kFacilityInTwoFiles,
           "long name " + in_quotes(name) +
               " is not UTF-8, and the catalogue writes it as that of "
               "another facility: a baseline made of it would list the "
               "facility twice")
      .notes.push_back({first->second.second, "the other facility is here"});
}

// The link template of a registry's '.url' line right after the entry's
// line, if there is one.
std::string registry_url(const Registry& reg, const Entry& entry) {
  const RegistryFile& f = entry.at.file == reg.main.file ? reg.main : reg.local;
  std::string_view text = *f.text;
  std::size_t start = 0;
  for (LineNo line = 0; line < entry.at.line && start != text.npos; ++line) {
    std::size_t nl = text.find('\n', start);
    start = nl == text.npos ? nl : nl + 1;
  }
  if (start == text.npos) return {};
  std::string_view next = text.substr(start, text.find('\n', start) - start);
  constexpr std::string_view KEYWORD = ".url";
  // The size test guards the index after it; a bare ".url" and ".urls x" are both refused.
  if (next.substr(0, KEYWORD.size()) != KEYWORD ||
      next.size() == KEYWORD.size() || !is_space(next[KEYWORD.size()]))
    return {};
  next.remove_prefix(KEYWORD.size());
  while (!next.empty() && is_space(next.front())) next.remove_prefix(1);
  return std::string(trim_right(next));
}

void add_note(CatalogFacility& f, const NoteRecord& r) {
  // Before the facility's first code, a code's note falls back to the facility, except a
  // deprecation, which is dropped.
  CatalogError* e = r.of_code && !f.errors.empty() ? &f.errors.back() : nullptr;
  if (r.kind == NoteKind::kDoc) {
    std::string& doc = e ? e->doc : f.doc;
    if (!doc.empty()) doc += '\n';
    doc += r.text;
  } else if (r.kind == NoteKind::kUrl) {
    (e ? e->url : f.url) = r.text;
  } else if (e) {
    e->deprecated = std::string(r.text);
  }
}

// Each code's link from its own template or its facility's.
void expand_urls(Catalog& catalog) {
  for (CatalogFacility& f : catalog.facilities)
    for (CatalogError& e : f.errors)
      if (!e.url.empty() || !f.url.empty())
        e.url = expand_url(e.url.empty() ? f.url : e.url, f, e);
}

// A sink that shows each record to `first`, then to `then`.
template <class Record>
std::function<void(const Record&)> both(
    std::function<void(const Record&)> first,
    std::function<void(const Record&)> then) {
  // Calling an empty std::function throws, so a missing side yields the other alone.
  if (!first || !then) return first ? first : then;
  return [first, then](const Record& r) {
    first(r);
    then(r);
  };
}

}  // namespace

void put_doc_lines(std::string& out, std::string_view doc,
                   std::string_view lead) {
  while (!doc.empty()) {
    std::size_t nl = doc.find('\n');
    out += lead;
    out += doc.substr(0, nl);
    out += '\n';
    doc.remove_prefix(nl == doc.npos ? doc.size() : nl + 1);
  }
}

bool has_deprecated(const CatalogFacility& f) {
  return std::any_of(f.errors.begin(), f.errors.end(),
                     [](const CatalogError& e) { return e.deprecated; });
}

std::string expand_url(std::string_view url, const CatalogFacility& f,
                       const CatalogError& e) {
  std::string out;
  // One pass: substituted text is not scanned again, and unknown braces are copied. Each skip is
  // one short of the placeholder's length, as ++i adds the last step: 5 + 1 for "{name}".
  for (std::size_t i = 0; i < url.size(); ++i) {
    std::string_view rest = url.substr(i);
    if (rest.rfind("{name}", 0) == 0) {
      out += f.prefix;
      out += e.name;
      i += 5;
    } else if (rest.rfind("{code}", 0) == 0) {
      append_number(out, static_cast<long long>(e.code));
      i += 5;
    } else if (rest.rfind("{facility}", 0) == 0) {
      out += f.name;
      i += 9;
    } else {
      out += url[i];
    }
  }
  return out;
}

// The facility's registry entry is looked up once, at its directive; the
// registry is not needed after.
Catalog read_catalog(const LintSettings& settings,
                     const std::vector<std::string>& files,
                     const MoreSinks& more) {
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
      f.url = registry_url(reg, *entry);
    }
  };
  sinks.code = [&](const CodeRecord& r) {
    // Compares addresses, not letters: equal words stored elsewhere are merely looked up again.
    if (r.severity.data() != word.data()) {
      word = r.severity;
      std::string spelled(word);
      severity = severity_code(spelled);
      named = is_severity_name(spelled);
    }
    std::optional<std::string_view> text = plain_literal(r.written);
    // A decoded text is a view of the string in catalog.decoded, so that container must not move
    // its elements as it grows.
    if (!text)
      if (std::optional<std::string> decoded = literal_text(r.written))
        text = catalog.decoded.emplace_back(std::move(*decoded));
    CatalogFacility& f = catalog.facilities.back();
    // Facility 5, number 3 gives 5 * 2^FAC_SHIFT + 3.
    f.errors.push_back(
        {r.name, f.code * (1L << FAC_SHIFT) + static_cast<long>(r.number),
         severity, r.severity, named, r.args, r.written, text, r.at.line});
  };
  sinks.note = [&catalog](const NoteRecord& r) {
    add_note(catalog.facilities.back(), r);
  };
  if (more) {
    RecordSinks then = more(reg);
    // The catalogue's own sink runs first, so its facility exists before the added sink sees the
    // record.
    sinks = {both(sinks.facility, then.facility), both(sinks.code, then.code),
             both(sinks.note, then.note)};
  }
  for (const std::string& file : files)
    if (std::unique_ptr<LineReader> text = run.lint(file, sinks))
      catalog.texts.push_back(std::move(text));
  // Waits for the last note, since a facility's link may be replaced after its codes were added.
  expand_urls(catalog);
  return catalog;
}
