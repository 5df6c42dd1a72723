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
  // The text is used just to work out columns for messages. `out` is filled as the reading goes,
  // so after a failure it holds a part of the catalogue and must be dropped, as read_baseline()
  // does.
  CatalogueReader(std::string_view text, Baseline& out)
      : text_(text), out_(out) {}

  bool read(const Json& root) {
    const Json* facilities =
        field(root, "facilities", Json::Type::kArray, "an array");
    if (!facilities) return false;
    return std::all_of(facilities->items.begin(), facilities->items.end(),
                       [this](const Json& f) { return facility(f); });
  }
  const std::string& problem() const { return problem_; }

 private:
  // What the messages are about: spelled only for a message.
  enum class About { kCatalogue, kFacility, kRegistry, kError };
  std::string what() const {
    if (about_ == About::kCatalogue) return "the catalogue";
    const StableFacility& fac = out_.facilities.back();
    std::string of = named_ || about_ == About::kError
                         ? "facility " + in_quotes(fac.name)
                         : "facility " + std::to_string(out_.facilities.size());
    if (about_ == About::kFacility) return of;
    if (about_ == About::kRegistry) return of + "'s registry";
    if (named_) return in_quotes(fac.codes.back().name);
    return "error " + std::to_string(fac.codes.size()) + " of " + of;
  }

  bool fail(const Json& at, const std::string& what) {
    problem_ = place_of(text_, at.offset, at.line) + ": " + what;
    return false;
  }

  // The field `key` of `object`, of the type that `type_name` names.
  const Json* field(const Json& object, std::string_view key, Json::Type type,
                    const char* type_name) {
    if (object.type != Json::Type::kObject)
      return fail(object, what() + " is not an object"), nullptr;
    const Json* v = object.member(key);
    if (!v) return fail(object, what() + " has no " + in_quotes(key)), nullptr;
    if (v->type != type)
      return fail(*v, what() + ": " + in_quotes(key) + " is not " + type_name),
             nullptr;
    return v;
  }
  bool string_field(const Json& object, std::string_view key,
                    std::string& out) {
    const Json* v = field(object, key, Json::Type::kString, "a string");
    if (v) out = v->text;
    return v != nullptr;
  }
  // An integer from `low` to `high`, written as one: no fraction, no
  // exponent.
  bool integer_field(const Json& object, std::string_view key, long low,
                     long high, long& out) {
    const Json* v = field(object, key, Json::Type::kNumber, "a number");
    return v && integer(*v, key, low, high, out);
  }
  bool integer(const Json& v, std::string_view key, long low, long high,
               long& out) {
    const char* first = v.text.data();
    const char* last = first + v.text.size();
    auto [end, ec] = std::from_chars(first, last, out);
    if (end != last)
      return fail(v, what() + ": " + in_quotes(key) + " " +
                         std::string(v.text) + " is not an integer");
    if (ec != std::errc() || out < low || out > high)
      return fail(v, what() + ": " + in_quotes(key) + " " +
                         std::string(v.text) + " is not from " +
                         std::to_string(low) + " to " + std::to_string(high));
    return true;
  }

  // Where an entry stands on its line: the whole of it where it is on one
  // line, else its opening brace.
  Columns entry_at(const Json& entry) const {
    std::size_t line_start = text_.rfind('\n', entry.offset);
    line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
    auto column = static_cast<std::uint32_t>(entry.offset - line_start + 1);
    std::string_view whole =
        text_.substr(entry.offset, entry.end - entry.offset);
    if (whole.find('\n') != std::string_view::npos) return {column, column + 1};
    return {column, column + static_cast<std::uint32_t>(whole.size())};
  }

  bool facility(const Json& f) {
    about_ = About::kFacility;
    named_ = false;
    StableFacility& fac = out_.facilities.emplace_back();
    fac.entry_line = f.line;
    if (!string_field(f, "name", fac.name)) return false;
    named_ = true;
    fac.entry_at = entry_at(f);
    long code = 0;
    if (!string_field(f, "prefix", fac.prefix) ||
        !integer_field(f, "code", -32768, 32767, code) ||
        !string_field(f, "file", fac.file))
      return false;
    fac.code = code;
    const Json* reg = field(f, "registry", Json::Type::kObject, "an object");
    if (!reg) return false;
    about_ = About::kRegistry;
    long reg_line = 0;
    if (!string_field(*reg, "file", fac.registry_file) ||
        !integer_field(*reg, "line", 1, LONG_MAX, reg_line))
      return false;
    about_ = About::kFacility;
    fac.registry_line = static_cast<LineNo>(reg_line);
    if (!extras(f, fac.doc, fac.url, nullptr)) return false;
    if (!facilities_.insert(fac.name).second)
      return fail(f, what() + " is listed twice");
    const Json* errors = field(f, "errors", Json::Type::kArray, "an array");
    if (!errors) return false;
    fac.codes.reserve(errors->items.size());
    // Numbers are from 0 to OFFSET_MASK, as checked before they are looked
    // up.
    std::vector<bool> numbers(OFFSET_MASK + 1);
    names_due_ = 0;
    bool ok =
        std::all_of(errors->items.begin(), errors->items.end(),
                    [&](const Json& e) { return error(e, fac, numbers); });
    return unique_names(*errors, fac) && ok;
  }

  // The names are put in order once, for this check and for the
  // comparison; a name listed twice is reported where it is listed again,
  // as if each were checked as it came: before whatever is wrong with an
  // entry after it, and before the number of its own entry.
  bool unique_names(const Json& errors, StableFacility& fac) {
    std::vector<std::size_t>& order = fac.name_order;
    order.resize(names_due_);
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const std::vector<StableCode>& codes = fac.codes;
    std::sort(order.begin(), order.end(),
              [&codes](std::size_t a, std::size_t b) {
                int c = codes[a].name.compare(codes[b].name);
                return c < 0 || (c == 0 && a < b);
              });
    std::size_t again = names_due_;
    for (std::size_t k = 1; k < order.size(); ++k)
      if (codes[order[k]].name == codes[order[k - 1]].name)
        again = std::min(again, order[k]);
    if (again == names_due_) return true;
    fac.codes.resize(again + 1);
    about_ = About::kError;
    named_ = true;
    return fail(errors.items[again], what() + " is listed twice");
  }

  bool error(const Json& e, StableFacility& fac, std::vector<bool>& numbers) {
    about_ = About::kError;
    named_ = false;
    StableCode& c = fac.codes.emplace_back();
    c.entry_line = e.line;
    if (!string_field(e, "name", c.name)) return false;
    named_ = true;
    c.entry_at = entry_at(e);
    long first = *fac.code * (OFFSET_MASK + 1);
    long code = 0;
    long line = 0;
    if (!integer_field(e, "code", first, first + OFFSET_MASK, code) ||
        !severity(e, c) || !string_field(e, "args", c.args) || !text(e, c) ||
        !integer_field(e, "line", 1, LONG_MAX, line))
      return false;
    c.number = code - first;
    c.line = static_cast<LineNo>(line);
    if (!extras(e, c.doc, c.url, &c.deprecated)) return false;
    if (c.name.size() <= fac.prefix.size() ||
        c.name.compare(0, fac.prefix.size(), fac.prefix) != 0)
      return fail(e, what() + " does not start with the facility's prefix " +
                         in_quotes(fac.prefix));
    ++names_due_;
    if (numbers[static_cast<std::size_t>(c.number)])
      return fail(
          e, what() + ": code " + std::to_string(code) + " is listed twice");
    numbers[static_cast<std::size_t>(c.number)] = true;
    return true;
  }

  // A severity name, or the number tarvex takes for another word.
  bool severity(const Json& e, StableCode& c) {
    const Json* v = e.member("severity");
    if (!v) return fail(e, what() + " has no 'severity'");
    if (v->type == Json::Type::kString) {
      // A code mostly has the severity of the one before: a name is looked
      // up again only where it changes.
      if (!severity_name_ || v->text != *severity_name_) {
        if (!is_severity_name(std::string(v->text)))
          return fail(
              *v, what() + ": " + in_quotes(v->text) + " is no severity name");
        severity_name_ = v->text;
        severity_ = severity_code(std::string(v->text));
      }
      c.severity = severity_;
    } else if (v->type == Json::Type::kNumber) {
      long n = 0;
      if (!integer(*v, "severity", -4, 0, n)) return false;
      c.severity = static_cast<int>(n);
    } else {
      return fail(*v, what() +
                          ": 'severity' is neither a severity name nor a "
                          "number");
    }
    c.severity_word = v->text;
    return true;
  }

  bool text(const Json& e, StableCode& c) {
    const Json* v = e.member("text");
    if (!v) return fail(e, what() + " has no 'text'");
    if (v->type == Json::Type::kString)
      c.text = v->text;
    else if (v->type != Json::Type::kNull)
      return fail(*v, what() + ": 'text' is neither a string nor null");
    return true;
  }

  // The fields a catalogue may lack: "doc" and "url" strings, and
  // "deprecated", true or the name of the replacement.
  bool extras(const Json& o, std::optional<std::string>& doc,
              std::optional<std::string>& url,
              std::optional<std::string>* deprecated) {
    for (auto [key, out] : {std::pair{"doc", &doc}, std::pair{"url", &url}}) {
      const Json* v = o.member(key);
      if (v && v->type != Json::Type::kString)
        return fail(*v, what() + ": " + in_quotes(key) + " is not a string");
      if (v) *out = v->text;
    }
    const Json* v = deprecated ? o.member("deprecated") : nullptr;
    if (!v) return true;
    if (v->type == Json::Type::kString)
      *deprecated = v->text;
    else if (v->type == Json::Type::kBoolean && v->text == "true")
      *deprecated = "";
    else if (v->type != Json::Type::kBoolean && v->type != Json::Type::kNull)
      return fail(*v, what() +
                          ": 'deprecated' is neither true, false nor a "
                          "replacement's name");
    return true;
  }

  std::string_view text_;
  Baseline& out_;
  std::set<std::string> facilities_;
  std::string problem_;
  About about_ = About::kCatalogue;
  // The last severity name read, known, and its value.
  std::optional<std::string_view> severity_name_;
  int severity_ = 0;
  bool named_ = false;  // the facility or error has its name
  // The codes of the facility being read whose names are to be unique: up
  // to the first problem, and that one where it is found after the name.
  std::size_t names_due_ = 0;
};

}  // namespace

std::optional<Baseline> read_baseline(const std::string& path,
                                      std::string& problem) {
  int err = 0;
  InStream in = open_readable(path, err);
  if (!in)
    return problem = path + ": cannot open: " + std::strerror(err),
           std::nullopt;
  JsonDocument doc;
  JsonProblem bad;
  if (!read_json(in.get(), doc, bad))
    return problem = path + (bad.place.empty() ? "" : ":" + bad.place) + ": " +
                     bad.what,
           std::nullopt;
  Baseline base;
  base.path = path;
  CatalogueReader schema(doc.view(), base);
  if (!schema.read(doc.root))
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

// Codes are matched by the names of their lines, so that a changed prefix
// is one error rather than one for each code.
std::string_view line_name(const StableCode& c, const StableFacility& f) {
  return std::string_view(c.name).substr(
      std::min(f.prefix.size(), c.name.size()));
}

constexpr std::size_t NONE = static_cast<std::size_t>(-1);

// The line names of the codes of `f` with their indexes, in the order of
// the names, those of one name in code order: as the catalogue's reading
// left them, which is the order of their line names too, as each name
// starts with the prefix.
std::vector<std::pair<std::string_view, std::size_t>> by_name(
    const StableFacility& f) {
  std::vector<std::pair<std::string_view, std::size_t>> order(f.codes.size());
  if (f.name_order.size() == order.size()) {
    for (std::size_t k = 0; k < order.size(); ++k)
      order[k] = {line_name(f.codes[f.name_order[k]], f), f.name_order[k]};
    return order;
  }
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = {line_name(f.codes[i], f), i};
  std::stable_sort(
      order.begin(), order.end(),
      [](const auto& a, const auto& b) { return a.first < b.first; });
  return order;
}

// The codes of `f` by their numbers, those of one number in code order:
// mostly the order they are in already.
std::vector<std::pair<long, std::size_t>> by_number(const StableFacility& f) {
  std::vector<std::pair<long, std::size_t>> order(f.codes.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = {f.codes[i].number, i};
  if (!std::is_sorted(order.begin(), order.end()))
    std::sort(order.begin(), order.end());
  return order;
}

// The first code of `number` in `order`, or NONE.
std::size_t find_number(const std::vector<std::pair<long, std::size_t>>& order,
                        long number) {
  auto it = std::lower_bound(order.begin(), order.end(),
                             std::pair<long, std::size_t>{number, 0});
  return it != order.end() && it->first == number ? it->second : NONE;
}

// What each side's codes are on the other, by line name.
struct NameMatch {
  // For each code, the first of its name on the other side, or NONE.
  std::vector<std::size_t> was_in_now, now_in_was;
  // Whether a code is the first of its name on its own side.
  std::vector<bool> was_first, now_first;
};

// One pass over both sides in the order of their names.
NameMatch match_names(const StableFacility& was, const StableFacility& now) {
  auto a = by_name(was);
  auto b = by_name(now);
  NameMatch m{std::vector<std::size_t>(a.size(), NONE),
              std::vector<std::size_t>(b.size(), NONE),
              std::vector<bool>(a.size()), std::vector<bool>(b.size())};
  auto name_a = [&a](std::size_t k) { return a[k].first; };
  auto name_b = [&b](std::size_t k) { return b[k].first; };
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() || j < b.size()) {
    // The run of one name on each side, either of which may be empty.
    std::string_view name = j == b.size()   ? name_a(i)
                            : i == a.size() ? name_b(j)
                                            : std::min(name_a(i), name_b(j));
    std::size_t i_end = i;
    while (i_end < a.size() && name_a(i_end) == name) ++i_end;
    std::size_t j_end = j;
    while (j_end < b.size() && name_b(j_end) == name) ++j_end;
    if (i < i_end) m.was_first[a[i].second] = true;
    if (j < j_end) m.now_first[b[j].second] = true;
    for (std::size_t k = i; k < i_end && j < j_end; ++k)
      m.was_in_now[a[k].second] = b[j].second;
    for (std::size_t k = j; k < j_end && i < i_end; ++k)
      m.now_in_was[b[k].second] = a[i].second;
    i = i_end;
    j = j_end;
  }
  return m;
}

// One facility of the baseline against its definition now.
class FacilityComparison {
 public:
  FacilityComparison(int base_file, const StableFacility& was,
                     const StableFacility& now)
      : base_file_(base_file),
        was_(was),
        now_(now),
        names_(match_names(was, now)),
        now_by_number_(by_number(now)),
        was_by_number_(by_number(was)) {
    count_shifts();
  }

  // A code is known by its line's name, as it is where the definition
  // file is checked.
  void run() {
    Subject facility(now_.name);
    check_facility();
    for (std::size_t i = 0; i < was_.codes.size(); ++i) check_code(i);
    for (std::size_t j = 0; j < now_.codes.size(); ++j) check_reuse(j);
  }

 private:
  long code_now(long number) const {
    return now_.code.value_or(*was_.code) * (OFFSET_MASK + 1) + number;
  }
  long code_was(long number) const {
    return *was_.code * (OFFSET_MASK + 1) + number;
  }
  Place here(LineNo line, Columns at) const {
    return {report.file(now_.file), line, at.column, at.end_column};
  }
  Note entry(const StableCode& c) const {
    return {
        {base_file_, c.entry_line, c.entry_at.column, c.entry_at.end_column},
        "the baseline's entry, written from " + was_.file + ":" +
            std::to_string(c.line)};
  }
  Note facility_entry() const {
    return {{base_file_, was_.entry_line, was_.entry_at.column,
             was_.entry_at.end_column},
            "the baseline's entry of " + in_quotes(was_.name)};
  }
  std::string subject(const StableCode& c, const StableFacility& f) const {
    return now_.name + "/" + std::string(line_name(c, f));
  }

  // The code that the i-th of the baseline's is now, or that the j-th
  // code now was, where each is the first of its name: else NONE.
  std::size_t was_counterpart(std::size_t i) const {
    return names_.was_first[i] ? names_.was_in_now[i] : NONE;
  }
  std::size_t now_counterpart(std::size_t j) const {
    return names_.now_first[j] ? names_.now_in_was[j] : NONE;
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
      if (was_counterpart(i) != NONE)
        was_rank[i] = kept++;
      else
        ++removed;
    }
    std::size_t inserted = 0;
    std::size_t rank = 0;
    std::size_t highest = 0;  // of the ranks of the lines kept so far
    for (std::size_t j = 0; j < now_.codes.size(); ++j) {
      inserted_above_.push_back(inserted);
      std::size_t was = now_counterpart(j);
      if (was == NONE) {
        ++inserted;
        explained_.push_back(false);
        continue;
      }
      std::size_t had = was_rank[was];
      explained_.push_back(had == rank && (rank == 0 || highest == rank - 1));
      highest = rank == 0 ? had : std::max(highest, had);
      ++rank;
    }
  }

  void check_facility() {
    if (now_.code && *now_.code != *was_.code)
      report
          .add({report.file(now_.registry_file), now_.registry_line,
                now_.registry_at.column, now_.registry_at.end_column},
               Rule::kBaselineFacilityCodeChanged,
               "facility " + in_quotes(now_.name) + " has code " +
                   std::to_string(*now_.code) + ", but " +
                   std::to_string(*was_.code) +
                   " in the baseline: every error code of it changes")
          .notes.push_back(facility_entry());
    if (now_.prefix != was_.prefix)
      report
          .add(here(now_.line, now_.name_at), Rule::kBaselinePrefixChanged,
               "short name of facility " + in_quotes(now_.name) + " is " +
                   in_quotes(now_.prefix) + ", but " + in_quotes(was_.prefix) +
                   " in the baseline: every macro name of it changes")
          .notes.push_back(facility_entry());
  }

  // Whether the code now means what it meant: only a changed text with the
  // same conversions is no change here.
  static bool same(const StableCode& was, const StableCode& now) {
    return now.number == was.number && now.args == was.args &&
           now.severity == was.severity &&
           (!now.text || !was.text || *now.text == *was.text);
  }

  void check_code(std::size_t i) {
    const StableCode& was = was_.codes[i];
    std::size_t at = names_.was_in_now[i];
    if (at != NONE && same(was, now_.codes[at])) return;
    Subject code(subject(was, was_));
    if (at == NONE) return gone(was);
    const StableCode& now = now_.codes[at];
    if (now.number != was.number) moved(was, i, now, at);
    if (now.args != was.args)
      report
          .add(here(now.line, now.args.empty() ? now.name_at : now.args_at),
               Rule::kBaselineArgsChanged,
               "argument word of " + in_quotes(now.name) + " is " +
                   in_quotes(now.args) + ", but " + in_quotes(was.args) +
                   " in the baseline: callers pass other arguments")
          .notes.push_back(entry(was));
    if (now.severity != was.severity)
      report
          .add(here(now.line, now.name_at), Rule::kBaselineSeverityChanged,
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
          .add(here(now.line, now.text_at), Rule::kBaselineConversionsChanged,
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
    std::size_t at = find_number(now_by_number_, was.number);
    const StableCode* there = at != NONE           ? &now_.codes[at]
                              : now_.codes.empty() ? nullptr
                                                   : &now_.codes.back();
    report
        .add(there ? here(there->line, there->name_at)
                   : here(now_.line, now_.name_at),
             Rule::kBaselineNameGone,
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

  std::string why_moved(std::size_t i, std::size_t at) const {
    if (!explained_[at])
      return "its line moved, or other lines moved across it";
    std::size_t inserted = inserted_above_[at];
    std::size_t removed = removed_above_[i];
    if (removed == 0) return lines_were(inserted, "inserted above it");
    if (inserted == 0) return lines_were(removed, "removed above it");
    return lines_were(inserted, "inserted and ") +
           lines_were(removed, "removed above it");
  }

  void moved(const StableCode& was, std::size_t i, const StableCode& now,
             std::size_t at) {
    std::string why = why_moved(i, at);
    report
        .add(here(now.line, now.name_at), Rule::kBaselineCodeMoved,
             in_quotes(now.name) + " is " +
                 std::to_string(code_now(now.number)) + ", but " +
                 std::to_string(code_was(was.number)) +
                 " in the baseline: " + why)
        .notes.push_back(entry(was));
  }

  // A new name on the code of another: a program or log that holds the
  // number now means another error. A name of the baseline that moved
  // onto it has its own error.
  void check_reuse(std::size_t j) {
    if (names_.now_in_was[j] != NONE) return;
    const StableCode& now = now_.codes[j];
    std::size_t at = find_number(was_by_number_, now.number);
    if (at == NONE) return;
    const StableCode& was = was_.codes[at];
    Subject code(subject(now, now_));
    std::string how =
        was.deprecated ? ", deprecated there and never to be reused" : "";
    report
        .add(here(now.line, now.name_at), Rule::kBaselineCodeReused,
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
  NameMatch names_;
  std::vector<std::pair<long, std::size_t>> now_by_number_;
  std::vector<std::pair<long, std::size_t>> was_by_number_;
  // By position: the lines inserted above each code now, and removed above
  // each of the baseline; whether those explain a code's move.
  std::vector<std::size_t> inserted_above_;
  std::vector<std::size_t> removed_above_;
  std::vector<bool> explained_;
};

Place entry_place(int base_file, const StableFacility& f) {
  return {base_file, f.entry_line, f.entry_at.column, f.entry_at.end_column};
}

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
      report.add(entry_place(base_file, was), Rule::kBaselineFacilityGone,
                 "facility " + in_quotes(was.name) +
                     " of the baseline is defined in none of the files "
                     "given: every code of it is gone");
    }
  }
  // Another project's catalogue, or one whose files were all left out,
  // would otherwise check nothing and say nothing.
  if (!shared && scope == BaselineScope::kSome && !base.facilities.empty())
    report.add(entry_place(base_file, base.facilities.front()),
               Rule::kBaselineUnrelated,
               "the baseline shares no facility with the files given (it has " +
                   some_names(base.facilities) +
                   "): it is another project's, or their files are not "
                   "given; --baseline-partial where that is meant");
}

namespace {

Columns columns_of(const Place& at) { return {at.column, at.end_column}; }

// `s` as the catalogue writes it, which most names and texts, being ASCII,
// already are.
void catalogue(std::string& s) {
  if (!std::all_of(s.begin(), s.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
      }))
    s = as_catalogued(s);
}

// Where `part` of a code line stands: the record's views are into its line,
// whose name the record places.
Columns columns_in(const CodeRecord& r, std::string_view part) {
  if (r.at.column == 0 || part.empty()) return {};
  auto column = static_cast<std::uint32_t>(
      r.at.column + static_cast<std::size_t>(part.data() - r.name.data()));
  return {column, column + static_cast<std::uint32_t>(part.size())};
}

}  // namespace

void stable_code(const CodeRecord& r, int severity, StableCode& c) {
  c.name = r.shortname;
  c.name += r.name;
  catalogue(c.name);
  c.number = static_cast<long>(r.number);
  c.severity = severity;
  c.severity_word = r.severity;
  c.args = as_catalogued(r.args);
  c.text = literal_text(r.written);
  if (c.text) catalogue(*c.text);
  c.line = r.at.line;
  c.name_at = columns_of(r.at);
  c.args_at = columns_in(r, r.args);
  c.text_at = columns_in(r, trim_right(r.written));
}

RecordSinks BaselineCheck::sinks(const Registry& reg) {
  RecordSinks sinks;
  sinks.facility = [this, &reg](const FacilityRecord& f) {
    StableFacility& now = now_.emplace_back();
    now.name = as_catalogued(f.longname);
    now.prefix = as_catalogued(f.shortname);
    now.file = report.path(f.at.file);
    now.line = f.at.line;
    now.name_at = columns_of(f.at);
    if (std::optional<Entry> e = reg.find(f.longname)) {
      now.code = e->code;
      now.registry_file = report.path(e->at.file);
      now.registry_line = e->at.line;
      now.registry_at = columns_of(e->at);
    }
  };
  sinks.code = [this](const CodeRecord& r) {
    if (now_.empty()) return;
    // The word of one '.severity' line is the same for each code under it.
    if (r.severity != severity_word_) {
      severity_word_ = r.severity;
      severity_ = severity_code(severity_word_);
    }
    stable_code(r, severity_, now_.back().codes.emplace_back());
  };
  // Of the notes, only a deprecation tells what a code means.
  sinks.note = [this](const NoteRecord& r) {
    if (r.kind == NoteKind::kDeprecated && r.of_code && !now_.empty() &&
        !now_.back().codes.empty())
      now_.back().codes.back().deprecated = as_catalogued(r.text);
  };
  return sinks;
}

std::vector<std::string> text_conversions(std::string_view text) {
  return conversions_of(text);
}

void BaselineCheck::finish() const { compare_baseline(base_, now_, scope_); }
