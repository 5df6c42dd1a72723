// tarvex-lint --baseline: reads the JSON catalogue of the last release,
// strictly, as tarvex-catalog(1) documents it, and reports each change of
// the definition files given that changes what a code means to a program
// compiled against the release, to a binding or to a log.
#include "baseline.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <map>
#include <set>

#include "ErrFac.h"
#include "core.h"
#include "jsonread.h"
#include "lint.h"

namespace {

// The catalogue's schema over the JSON read; the first problem stops it.
class CatalogueReader {
 public:
  CatalogueReader(std::string_view text, Baseline& out)
      : text_(text), out_(out) {}

  bool read(const Json& root) {
    const Json* facilities = field(root, "the catalogue", "facilities",
                                   Json::Type::kArray, "an array");
    if (!facilities) return false;
    return std::all_of(facilities->items.begin(), facilities->items.end(),
                       [this](const Json& f) { return facility(f); });
  }
  const std::string& problem() const { return problem_; }

 private:
  bool fail(const Json& at, const std::string& what) {
    problem_ = place_of(text_, at.offset, at.line) + ": " + what;
    return false;
  }

  // The field `key` of `object` (which `what` names), of the type that
  // `type_name` names.
  const Json* field(const Json& object, const std::string& what,
                    const char* key, Json::Type type, const char* type_name) {
    if (object.type != Json::Type::kObject)
      return fail(object, what + " is not an object"), nullptr;
    const Json* v = object.member(key);
    if (!v) return fail(object, what + " has no " + in_quotes(key)), nullptr;
    if (v->type != type)
      return fail(*v, what + ": " + in_quotes(key) + " is not " + type_name),
             nullptr;
    return v;
  }
  bool string_field(const Json& object, const std::string& what,
                    const char* key, std::string& out) {
    const Json* v = field(object, what, key, Json::Type::kString, "a string");
    if (v) out = v->text;
    return v != nullptr;
  }
  // An integer from `low` to `high`, written as one: no fraction, no
  // exponent.
  bool integer_field(const Json& object, const std::string& what,
                     const char* key, long low, long high, long& out) {
    const Json* v = field(object, what, key, Json::Type::kNumber, "a number");
    if (!v) return false;
    const char* first = v->text.data();
    const char* last = first + v->text.size();
    auto [end, ec] = std::from_chars(first, last, out);
    if (end != last)
      return fail(*v, what + ": " + in_quotes(key) + " " + v->text +
                          " is not an integer");
    if (ec != std::errc() || out < low || out > high)
      return fail(*v, what + ": " + in_quotes(key) + " " + v->text +
                          " is not from " + std::to_string(low) + " to " +
                          std::to_string(high));
    return true;
  }

  bool facility(const Json& f) {
    std::string what = "facility " + std::to_string(out_.facilities.size() + 1);
    StableFacility& fac = out_.facilities.emplace_back();
    fac.entry_line = f.line;
    if (!string_field(f, what, "name", fac.name)) return false;
    what = "facility " + in_quotes(fac.name);
    long code = 0;
    if (!string_field(f, what, "prefix", fac.prefix) ||
        !integer_field(f, what, "code", -32768, 32767, code) ||
        !string_field(f, what, "file", fac.file))
      return false;
    fac.code = code;
    const Json* reg =
        field(f, what, "registry", Json::Type::kObject, "an object");
    long reg_line = 0;
    if (!reg ||
        !string_field(*reg, what + "'s registry", "file", fac.registry_file) ||
        !integer_field(*reg, what + "'s registry", "line", 1, LONG_MAX,
                       reg_line))
      return false;
    fac.registry_line = static_cast<LineNo>(reg_line);
    if (!extras(f, what, fac.doc, fac.url, nullptr)) return false;
    if (!facilities_.insert(fac.name).second)
      return fail(f, what + " is listed twice");
    const Json* errors =
        field(f, what, "errors", Json::Type::kArray, "an array");
    if (!errors) return false;
    std::set<std::string> names;
    std::set<long> numbers;
    return std::all_of(
        errors->items.begin(), errors->items.end(),
        [&](const Json& e) { return error(e, fac, names, numbers); });
  }

  bool error(const Json& e, StableFacility& fac, std::set<std::string>& names,
             std::set<long>& numbers) {
    std::string what = "error " + std::to_string(fac.codes.size() + 1) +
                       " of facility " + in_quotes(fac.name);
    StableCode& c = fac.codes.emplace_back();
    c.entry_line = e.line;
    if (!string_field(e, what, "name", c.name)) return false;
    what = in_quotes(c.name);
    long first = *fac.code * (OFFSET_MASK + 1);
    long code = 0;
    long line = 0;
    if (!integer_field(e, what, "code", first, first + OFFSET_MASK, code) ||
        !severity(e, what, c) || !string_field(e, what, "args", c.args) ||
        !text(e, what, c) || !integer_field(e, what, "line", 1, LONG_MAX, line))
      return false;
    c.number = code - first;
    c.line = static_cast<LineNo>(line);
    if (!extras(e, what, c.doc, c.url, &c.deprecated)) return false;
    if (c.name.size() <= fac.prefix.size() ||
        c.name.compare(0, fac.prefix.size(), fac.prefix) != 0)
      return fail(e, what + " does not start with the facility's prefix " +
                         in_quotes(fac.prefix));
    if (!names.insert(c.name).second) return fail(e, what + " is listed twice");
    if (!numbers.insert(c.number).second)
      return fail(e,
                  what + ": code " + std::to_string(code) + " is listed twice");
    return true;
  }

  // A severity name, or the number tarvex takes for another word.
  bool severity(const Json& e, const std::string& what, StableCode& c) {
    const Json* v = e.member("severity");
    if (!v) return fail(e, what + " has no 'severity'");
    if (v->type == Json::Type::kString) {
      if (!is_severity_name(v->text))
        return fail(*v,
                    what + ": " + in_quotes(v->text) + " is no severity name");
      c.severity = severity_code(v->text);
    } else if (v->type == Json::Type::kNumber) {
      long n = 0;
      if (!integer_field(e, what, "severity", -4, 0, n)) return false;
      c.severity = static_cast<int>(n);
    } else {
      return fail(*v, what +
                          ": 'severity' is neither a severity name nor a "
                          "number");
    }
    c.severity_word = v->text;
    return true;
  }

  bool text(const Json& e, const std::string& what, StableCode& c) {
    const Json* v = e.member("text");
    if (!v) return fail(e, what + " has no 'text'");
    if (v->type == Json::Type::kString)
      c.text = v->text;
    else if (v->type != Json::Type::kNull)
      return fail(*v, what + ": 'text' is neither a string nor null");
    return true;
  }

  // The fields a catalogue may lack: "doc" and "url" strings, and
  // "deprecated", true or the name of the replacement.
  bool extras(const Json& o, const std::string& what,
              std::optional<std::string>& doc, std::optional<std::string>& url,
              std::optional<std::string>* deprecated) {
    for (auto [key, out] : {std::pair{"doc", &doc}, std::pair{"url", &url}}) {
      const Json* v = o.member(key);
      if (v && v->type != Json::Type::kString)
        return fail(*v, what + ": " + in_quotes(key) + " is not a string");
      if (v) *out = v->text;
    }
    const Json* v = deprecated ? o.member("deprecated") : nullptr;
    if (!v) return true;
    if (v->type == Json::Type::kString)
      *deprecated = v->text;
    else if (v->type == Json::Type::kBoolean && v->text == "true")
      *deprecated = "";
    else if (v->type != Json::Type::kBoolean && v->type != Json::Type::kNull)
      return fail(*v, what +
                          ": 'deprecated' is neither true, false nor a "
                          "replacement's name");
    return true;
  }

  std::string_view text_;
  Baseline& out_;
  std::set<std::string> facilities_;
  std::string problem_;
};

}  // namespace

std::optional<Baseline> read_baseline(const std::string& path,
                                      std::string& problem) {
  int err = 0;
  InStream in = open_readable(path, err);
  if (!in)
    return problem = path + ": cannot open: " + std::strerror(err),
           std::nullopt;
  std::string text;
  Json root;
  JsonProblem bad;
  if (!read_json(in.get(), root, text, bad))
    return problem = path + (bad.place.empty() ? "" : ":" + bad.place) + ": " +
                     bad.what,
           std::nullopt;
  Baseline base;
  base.path = path;
  CatalogueReader schema(text, base);
  if (!schema.read(root))
    return problem = path + ":" + schema.problem(), std::nullopt;
  return base;
}

namespace {

// What the printf conversions of a text take, in order.
std::vector<std::string> conversions_of(std::string_view text) {
  std::vector<Conversion> found = printf_conversions(text, false);
  std::vector<std::string> taken(found.size());
  std::transform(
      found.begin(), found.end(), taken.begin(),
      [](const Conversion& c) { return conversion_arguments(c.spelled); });
  return taken;
}

std::string spelled(const std::vector<std::string>& conversions) {
  if (conversions.empty()) return "none";
  std::string out;
  for (const std::string& c : conversions) out += (out.empty() ? "" : " ") + c;
  return in_quotes(out);
}

std::string count_of(long n, const char* one, const char* many) {
  return n == 1 ? std::string("a ") + one : std::to_string(n) + " " + many;
}

// One facility of the baseline against its definition now.
class FacilityComparison {
 public:
  FacilityComparison(int base_file, const StableFacility& was,
                     const StableFacility& now)
      : base_file_(base_file), was_(was), now_(now) {
    for (const StableCode& c : now.codes) {
      now_by_name_.emplace(line_name(c, now), &c);
      now_by_number_.emplace(c.number, &c);
    }
    for (const StableCode& c : was.codes) {
      was_by_name_.emplace(line_name(c, was), &c);
      was_by_number_.emplace(c.number, &c);
    }
    count_shifts();
  }

  // A code is known by its line's name, as it is where the definition
  // file is checked.
  void run() {
    Subject facility(now_.name);
    check_facility();
    for (const StableCode& c : was_.codes) {
      Subject code(now_.name + "/" + std::string(line_name(c, was_)));
      check_code(c);
    }
    for (const StableCode& c : now_.codes) {
      Subject code(now_.name + "/" + std::string(line_name(c, now_)));
      check_reuse(c);
    }
  }

 private:
  // Codes are matched by the names of their lines, so that a changed
  // prefix is one error rather than one for each code.
  static std::string_view line_name(const StableCode& c,
                                    const StableFacility& f) {
    return std::string_view(c.name).substr(
        std::min(f.prefix.size(), c.name.size()));
  }
  long code_now(long number) const {
    return now_.code.value_or(*was_.code) * (OFFSET_MASK + 1) + number;
  }
  long code_was(long number) const {
    return *was_.code * (OFFSET_MASK + 1) + number;
  }
  Place here(LineNo line) const { return {report.file(now_.file), line}; }
  Note entry(const StableCode& c) const {
    return {{base_file_, c.entry_line},
            "the baseline's entry, written from " + was_.file + ":" +
                std::to_string(c.line)};
  }
  Note facility_entry() const {
    return {{base_file_, was_.entry_line},
            "the baseline's entry of " + in_quotes(was_.name)};
  }

  // The code that `c` of one side is on the other, or null.
  static const StableCode* counterpart(
      const StableCode& c, const StableFacility& f,
      const std::map<std::string_view, const StableCode*>& own,
      const std::map<std::string_view, const StableCode*>& other) {
    auto mine = own.find(line_name(c, f));
    if (mine == own.end() || mine->second != &c) return nullptr;
    auto there = other.find(line_name(c, f));
    return there == other.end() ? nullptr : there->second;
  }

  // What moved a code that kept its name: the lines inserted and removed
  // above it, where the lines it kept above it are those it had; otherwise
  // lines were moved across it, or it was.
  void count_shifts() {
    std::vector<std::size_t> was_rank(was_.codes.size());
    std::size_t removed = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < was_.codes.size(); ++i) {
      removed_above_.push_back(removed);
      if (counterpart(was_.codes[i], was_, was_by_name_, now_by_name_))
        was_rank[i] = kept++;
      else
        ++removed;
    }
    std::size_t inserted = 0;
    std::size_t rank = 0;
    std::size_t highest = 0;  // of the ranks of the lines kept so far
    for (const StableCode& c : now_.codes) {
      inserted_above_.push_back(inserted);
      const StableCode* was = counterpart(c, now_, now_by_name_, was_by_name_);
      if (!was) {
        ++inserted;
        explained_.push_back(false);
        continue;
      }
      std::size_t had =
          was_rank[static_cast<std::size_t>(was - was_.codes.data())];
      explained_.push_back(had == rank && (rank == 0 || highest == rank - 1));
      highest = rank == 0 ? had : std::max(highest, had);
      ++rank;
    }
  }

  void check_facility() {
    if (now_.code && *now_.code != *was_.code)
      report
          .add({report.file(now_.registry_file), now_.registry_line},
               Rule::kBaselineFacilityCodeChanged,
               "facility " + in_quotes(now_.name) + " has code " +
                   std::to_string(*now_.code) + ", but " +
                   std::to_string(*was_.code) +
                   " in the baseline: every error code of it changes")
          .notes.push_back(facility_entry());
    if (now_.prefix != was_.prefix)
      report
          .add(here(now_.line), Rule::kBaselinePrefixChanged,
               "short name of facility " + in_quotes(now_.name) + " is " +
                   in_quotes(now_.prefix) + ", but " + in_quotes(was_.prefix) +
                   " in the baseline: every macro name of it changes")
          .notes.push_back(facility_entry());
  }

  void check_code(const StableCode& was) {
    auto it = now_by_name_.find(line_name(was, was_));
    if (it == now_by_name_.end()) return gone(was);
    const StableCode& now = *it->second;
    if (now.number != was.number) moved(was, now);
    if (now.args != was.args)
      report
          .add(here(now.line), Rule::kBaselineArgsChanged,
               "argument word of " + in_quotes(now.name) + " is " +
                   in_quotes(now.args) + ", but " + in_quotes(was.args) +
                   " in the baseline: callers pass other arguments")
          .notes.push_back(entry(was));
    if (now.severity != was.severity)
      report
          .add(here(now.line), Rule::kBaselineSeverityChanged,
               "severity of " + in_quotes(now.name) + " is " +
                   severity_shown(now.severity_word, now.severity) +
                   ", but " + severity_shown(was.severity_word, was.severity) +
                   " in the baseline")
          .notes.push_back(entry(was));
    // A macro's text is not known on either side.
    if (!now.text || !was.text || *now.text == *was.text) return;
    std::vector<std::string> convs_now = conversions_of(*now.text);
    std::vector<std::string> convs_was = conversions_of(*was.text);
    if (convs_now != convs_was)
      report
          .add(here(now.line), Rule::kBaselineConversionsChanged,
               "conversions of the text of " + in_quotes(now.name) +
                   " changed from " + spelled(convs_was) + " to " +
                   spelled(convs_now) +
                   ": callers' arguments and the translations made for the "
                   "baseline no longer fit it")
          .notes.push_back(entry(was));
  }

  void gone(const StableCode& was) {
    // Where its line was: on the line that now has its code, or after the
    // last.
    auto at = now_by_number_.find(was.number);
    LineNo line = at != now_by_number_.end() ? at->second->line
                  : now_.codes.empty()       ? now_.line
                                             : now_.codes.back().line;
    report
        .add(here(line), Rule::kBaselineNameGone,
             in_quotes(was.name) + " of the baseline (" +
                 std::to_string(code_was(was.number)) +
                 ") is gone: programs that use it no longer compile; keep "
                 "its line where it was, also for an error no longer raised")
        .notes.push_back(entry(was));
  }

  static std::string lines_were(std::size_t n, const char* what) {
    auto count = static_cast<long>(n);
    return count_of(count, "code line", "code lines") +
           (count == 1 ? " was " : " were ") + what;
  }

  std::string why_moved(const StableCode& was, const StableCode& now) const {
    auto at = static_cast<std::size_t>(&now - now_.codes.data());
    if (!explained_[at])
      return "its line moved, or other lines moved across it";
    std::size_t inserted = inserted_above_[at];
    std::size_t removed =
        removed_above_[static_cast<std::size_t>(&was - was_.codes.data())];
    if (removed == 0) return lines_were(inserted, "inserted above it");
    if (inserted == 0) return lines_were(removed, "removed above it");
    return lines_were(inserted, "inserted and ") +
           lines_were(removed, "removed above it");
  }

  void moved(const StableCode& was, const StableCode& now) {
    std::string why = why_moved(was, now);
    report
        .add(here(now.line), Rule::kBaselineCodeMoved,
             in_quotes(now.name) + " is " +
                 std::to_string(code_now(now.number)) + ", but " +
                 std::to_string(code_was(was.number)) +
                 " in the baseline: " + why)
        .notes.push_back(entry(was));
  }

  // A new name on the code of another: a program or log that holds the
  // number now means another error. A name of the baseline that moved
  // onto it has its own error.
  void check_reuse(const StableCode& now) {
    if (was_by_name_.count(line_name(now, now_))) return;
    auto it = was_by_number_.find(now.number);
    if (it == was_by_number_.end()) return;
    const StableCode& was = *it->second;
    std::string how =
        was.deprecated ? ", deprecated there and never to be reused" : "";
    report
        .add(here(now.line), Rule::kBaselineCodeReused,
             std::to_string(code_now(now.number)) + " is " +
                 in_quotes(now.name) + ", but " + in_quotes(was.name) +
                 " in the baseline" + how +
                 ": a program or log that holds the number now means another "
                 "error; add new codes after the last one")
        .notes.push_back(entry(was));
  }

  int base_file_;
  const StableFacility& was_;
  const StableFacility& now_;
  std::map<std::string_view, const StableCode*> now_by_name_;
  std::map<long, const StableCode*> now_by_number_;
  std::map<std::string_view, const StableCode*> was_by_name_;
  std::map<long, const StableCode*> was_by_number_;
  // By position: the lines inserted above each code now, and removed above
  // each of the baseline; whether those explain a code's move.
  std::vector<std::size_t> inserted_above_;
  std::vector<std::size_t> removed_above_;
  std::vector<bool> explained_;
};

// The long names of `facilities` in quotes, the first few of many.
std::string some_names(const std::vector<StableFacility>& facilities) {
  constexpr std::size_t SHOWN = 3;
  std::string names;
  for (std::size_t i = 0; i < facilities.size() && i < SHOWN; ++i)
    names += (i > 0 ? ", " : "") + in_quotes(facilities[i].name);
  if (facilities.size() > SHOWN)
    names += " and " + std::to_string(facilities.size() - SHOWN) + " more";
  return names;
}

}  // namespace

void compare_baseline(const Baseline& base,
                      const std::vector<StableFacility>& now,
                      BaselineScope scope) {
  std::map<std::string_view, const StableFacility*> by_name;
  for (const StableFacility& f : now) by_name.emplace(f.name, &f);
  int base_file = report.file(base.path);
  bool shared = false;
  for (const StableFacility& was : base.facilities) {
    auto it = by_name.find(was.name);
    if (it != by_name.end()) {
      shared = true;
      FacilityComparison(base_file, was, *it->second).run();
    } else if (scope == BaselineScope::kAll) {
      Subject facility(was.name);
      report.add({base_file, was.entry_line}, Rule::kBaselineFacilityGone,
                 "facility " + in_quotes(was.name) +
                     " of the baseline is defined in none of the files "
                     "given: every code of it is gone");
    }
  }
  // Another project's catalogue, or one whose files were all left out,
  // would otherwise check nothing and say nothing.
  if (!shared && scope == BaselineScope::kSome && !base.facilities.empty())
    report.add({base_file, base.facilities.front().entry_line},
               Rule::kBaselineUnrelated,
               "the baseline shares no facility with the files given (it has " +
                   some_names(base.facilities) +
                   "): it is another project's, or their files are not "
                   "given; --baseline-partial where that is meant");
}

RecordSinks BaselineCheck::sinks(const Registry& reg) {
  RecordSinks sinks;
  sinks.facility = [this, &reg](const FacilityRecord& f) {
    StableFacility& now = now_.emplace_back();
    now.name = as_catalogued(f.longname);
    now.prefix = as_catalogued(f.shortname);
    now.file = report.path(f.at.file);
    now.line = f.at.line;
    if (std::optional<Entry> e = reg.find(f.longname)) {
      now.code = e->code;
      now.registry_file = report.path(e->at.file);
      now.registry_line = e->at.line;
    }
  };
  sinks.code = [this](const CodeRecord& r) {
    if (now_.empty()) return;
    StableCode& c = now_.back().codes.emplace_back();
    c.name = as_catalogued(std::string(r.shortname) + std::string(r.name));
    c.number = static_cast<long>(r.number);
    c.severity = severity_code(std::string(r.severity));
    c.severity_word = r.severity;
    c.args = as_catalogued(r.args);
    if (std::optional<std::string> text = literal_text(r.written))
      c.text = as_catalogued(*text);
    c.line = r.at.line;
  };
  return sinks;
}

std::vector<std::string> text_conversions(std::string_view text) {
  return conversions_of(text);
}

void BaselineCheck::finish() const { compare_baseline(base_, now_, scope_); }
