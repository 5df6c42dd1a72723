// --diff: release notes from the JSON catalogue of the last release and the
// definition files now, through the baseline check's reader and comparison.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ErrFac.h"
#include "baseline.h"
#include "catalog.h"

namespace {

// The comparison's diagnostics, kept instead of printed.
class Kept : public DiagnosticWriter {
 public:
  // Ignores the first argument and keeps the rest in the order in which the report hands them
  // over, so findings later appear in that order within each list.
  void diagnostic(const std::string&, const Diagnostic& d) override {
    all.push_back(d);
  }
  void dropped(const std::string&, std::size_t) override {}
  void finish() override {}
  std::vector<Diagnostic> all;
};

// One record serves all three lists of codes, and the optional fields depend on the list: `was` is
// set only in `reworded`, `replacement` only in `deprecated`, where an empty string means that no
// replacement was named.
struct Item {
  std::string name;
  long code = 0;
  std::optional<std::string> text;  // a macro's none
  std::optional<std::string> was;   // the text before, where it changed
  std::optional<std::string> replacement;
};

struct Finding {
  std::string id;    // TL...
  std::string rule;  // its name
  std::string text;
};

struct FacilityChanges {
  std::string name;
  bool fresh = false;  // not in the baseline
  std::vector<Item> added, reworded, deprecated;
  std::vector<Finding> changed, breaks;
  // `fresh` does not count here, so a new facility without codes or findings is left out of the
  // notes.
  bool empty() const {
    return added.empty() && reworded.empty() && deprecated.empty() &&
           changed.empty() && breaks.empty();
  }
};

// Codes are matched by the names of their lines, as the comparison does.
std::string line_name(const StableCode& c, const StableFacility& f) {
  // With prefix "ab", "abFULL" gives "FULL", so codes still match when only the facility's prefix
  // has changed. The min() matters because substr() throws when its start lies past the end of the
  // name.
  return c.name.substr(std::min(f.prefix.size(), c.name.size()));
}

// `was` is null for a new facility; the map then stays empty and every code lands in `added`. The
// loop walks the codes of `now`, so a code found only in `was` adds nothing here.
void compare_codes(const StableFacility* was, const StableFacility& now,
                   FacilityChanges& out) {
  std::map<std::string, const StableCode*> before;
  if (was)
    for (const StableCode& c : was->codes)
      before.emplace(line_name(c, *was), &c);
  for (const StableCode& c : now.codes) {
    Item item;
    item.name = c.name;
    // The facility's code forms the high part and the line's number the low part: were OFFSET_MASK
    // 15, facility 2 and number 3 would give 35. `now.code` must hold a value here.
    item.code = *now.code * (OFFSET_MASK + 1) + c.number;
    item.text = c.text;
    auto it = before.find(line_name(c, now));
    if (it == before.end()) {
      out.added.push_back(item);
      // An added code goes no further, so one that is already deprecated when it first appears is
      // listed only as added.
      continue;
    }
    const StableCode& old = *it->second;
    // Only a change of wording counts: both texts must be known, which leaves out macros, and
    // their conversions must be equal.
    if (c.text && old.text && *c.text != *old.text &&
        text_conversions(*c.text) == text_conversions(*old.text)) {
      // Works on a copy because the same code may also be newly deprecated, and that entry must
      // not carry `was`.
      Item r = item;
      r.was = old.text;
      out.reworded.push_back(r);
    }
    if (c.deprecated && !old.deprecated) {
      item.replacement = c.deprecated;
      out.deprecated.push_back(item);
    }
  }
}

std::vector<FacilityChanges> changes(const Baseline& base,
                                     const BaselineCheck& check) {
  const std::vector<StableFacility>& now = check.definitions();
  std::vector<FacilityChanges> all;
  std::map<std::string, std::size_t> at;
  std::map<std::string, const StableFacility*> before;
  for (const StableFacility& f : base.facilities) before.emplace(f.name, &f);
  for (const StableFacility& f : now) {
    auto it = before.find(f.name);
    // The reference holds only until `all` grows again, which is why `at` keeps indexes instead of
    // pointers.
    FacilityChanges& c = all.emplace_back();
    c.name = f.name;
    c.fresh = it == before.end();
    compare_codes(c.fresh ? nullptr : it->second, f, c);
    at.emplace(f.name, all.size() - 1);
  }
  // Facilities found only in the baseline follow the current ones, with just a name, so that
  // findings about them have a place to go. all.size() is taken before the append and is thus the
  // index of the new entry.
  for (const StableFacility& f : base.facilities)
    if (at.emplace(f.name, all.size()).second) all.emplace_back().name = f.name;
  // What the comparison finds: its warnings change what a code does, its
  // errors break what was built against the baseline.
  check.finish();
  Kept kept;
  // Must come after check.finish(), since the findings are read back from the report.
  report.print(kept);
  for (const Diagnostic& d : kept.all) {
    const RuleInfo& info = rule_info(d.rule);
    // The part of the subject before the first '/' names the facility: "io/FULL" gives "io".
    // Without a slash, find() returns npos and the whole subject is taken. Diagnostics whose
    // subject names no known facility are skipped.
    auto it = at.find(d.subject.substr(0, d.subject.find('/')));
    if (it == at.end()) continue;
    FacilityChanges& c = all[it->second];
    (info.kind == Kind::kError ? c.breaks : c.changed)
        .push_back({info.id, info.name, d.text});
  }
  return all;
}

// A code span that holds `s` whatever it is: its JSON form, between enough
// backticks.
void put_span(std::string& out, std::string_view s, bool quoted) {
  std::string json;
  if (quoted)
    append_json_string(json, s);
  else
    json = s;
  // For example, a`b is written as `` a`b ``; Markdown drops the one space inside each end.
  std::string ticks = json.find('`') == std::string::npos ? "`" : "`` ";
  out += ticks + json + (ticks == "`" ? "`" : " ``");
}

void put_item(std::string& out, const Item& item) {
  out += "- ";
  put_span(out, item.name, false);
  out += " (" + std::to_string(item.code) + ")";
}

void write_markdown_changes(std::string& out, const Baseline& base,
                            const std::vector<FacilityChanges>& all) {
  out += "# Changes since ";
  put_span(out, base.path, false);
  out += "\n";
  bool any = false;
  for (const FacilityChanges& c : all) {
    if (c.empty()) continue;
    any = true;
    out += "\n## " + c.name + (c.fresh ? " (new)" : "") + "\n";
    if (!c.added.empty()) out += "\nAdded:\n\n";
    for (const Item& i : c.added) {
      put_item(out, i);
      out += ": ";
      if (i.text)
        put_span(out, *i.text, true);
      else
        out += "a macro";
      out += "\n";
    }
    if (!c.reworded.empty()) out += "\nText changed:\n\n";
    for (const Item& i : c.reworded) {
      put_item(out, i);
      out += ": ";
      // Both texts are set in this list, as compare_codes() adds an item only when it has the two.
      put_span(out, *i.was, true);
      out += " becomes ";
      put_span(out, *i.text, true);
      out += "\n";
    }
    if (!c.deprecated.empty()) out += "\nDeprecated:\n\n";
    for (const Item& i : c.deprecated) {
      put_item(out, i);
      if (!i.replacement->empty()) {
        out += ": use ";
        put_span(out, *i.replacement, false);
      }
      out += "\n";
    }
    // The pairs hold pointers, so the lists are not copied.
    for (const auto& [title, findings] :
         {std::pair{"Changed", &c.changed}, std::pair{"Breaks", &c.breaks}}) {
      if (!findings->empty()) out += std::string("\n") + title + ":\n\n";
      for (const Finding& f : *findings) {
        out += "- " + f.id + " " + f.rule + ": ";
        put_span(out, f.text, false);
        out += "\n";
      }
    }
  }
  if (!any) out += "\nNo changes.\n";
}

// Only the value is escaped; `key` goes out as it is and must need no escaping.
void put_key(std::string& out, const char* key, std::string_view value) {
  out += std::string("\"") + key + "\": ";
  append_json_string(out, value);
}

// Facilities without changes are skipped, but one that is written has all five lists, empty ones
// as []. `text` is null for a macro, while `was` and `replacement` appear only where set.
void write_json_changes(std::string& out, const Baseline& base,
                        const std::vector<FacilityChanges>& all) {
  out += "{\n  ";
  put_key(out, "baseline", base.path);
  out += ",\n  \"facilities\": [";
  bool first = true;
  for (const FacilityChanges& c : all) {
    if (c.empty()) continue;
    out += first ? "\n    {" : ",\n    {";
    first = false;
    put_key(out, "name", c.name);
    out += std::string(", \"new\": ") + (c.fresh ? "true" : "false");
    for (const auto& [key, items] :
         {std::pair{"added", &c.added}, std::pair{"text_changed", &c.reworded},
          std::pair{"deprecated", &c.deprecated}}) {
      out += std::string(",\n      \"") + key + "\": [";
      for (std::size_t k = 0; k < items->size(); ++k) {
        const Item& i = (*items)[k];
        out += k == 0 ? "{" : ", {";
        put_key(out, "name", i.name);
        out += ", \"code\": " + std::to_string(i.code);
        if (i.was) {
          out += ", ";
          put_key(out, "was", *i.was);
        }
        out += ", \"text\": ";
        if (i.text)
          append_json_string(out, *i.text);
        else
          out += "null";
        if (i.replacement) {
          out += ", ";
          put_key(out, "replacement", *i.replacement);
        }
        out += "}";
      }
      out += "]";
    }
    for (const auto& [key, findings] :
         {std::pair{"changed", &c.changed}, std::pair{"breaks", &c.breaks}}) {
      out += std::string(",\n      \"") + key + "\": [";
      for (std::size_t k = 0; k < findings->size(); ++k) {
        const Finding& f = (*findings)[k];
        out += k == 0 ? "{" : ", {";
        put_key(out, "id", f.id);
        out += ", ";
        put_key(out, "rule", f.rule);
        out += ", ";
        put_key(out, "text", f.text);
        out += "}";
      }
      out += "]";
    }
    out += "}";
  }
  // If no facility was written, the bracket closes on the same line, giving "facilities": [].
  out += first ? "]\n}\n" : "\n  ]\n}\n";
}

}  // namespace

Catalog read_compared(const LintSettings& settings,
                      const std::vector<std::string>& files,
                      const Baseline& base) {
  // The lambda refers to this local while the files are read, so it is moved into the catalogue
  // only after read_catalog() has returned.
  BaselineCheck check(base, BaselineScope::kAll);
  Catalog catalog =
      read_catalog(settings, files,
                   [&check](const Registry& reg) { return check.sinks(reg); });
  catalog.compared.emplace(std::move(check));
  return catalog;
}

// `catalog` must come from read_compared(): `compared` is dereferenced untested, and a catalogue
// from read_catalog() alone need not have it.
void write_changes(std::string& out, const Baseline& base,
                   const Catalog& catalog, bool json) {
  std::vector<FacilityChanges> all = changes(base, *catalog.compared);
  if (json)
    write_json_changes(out, base, all);
  else
    write_markdown_changes(out, base, all);
}
