// The definition file checks: what the generator refuses, and what it
// accepts although the generated C does not compile, misbehaves at run time
// or is not what the file seems to say.
#include <algorithm>
#include <bitset>
#include <cstring>
#include <filesystem>
#include <limits>

#include "ErrFac.h"
#include "core.h"
#include "errors.h"
#include "lint.h"

namespace {

// An include guard is its header's base name and this.
constexpr char GUARD_SUFFIX[] = "_H";

// The text's conversions as written, for messages; the run-time library's
// errfac_fits decides whether they match a word.
std::vector<std::string> conversions(std::string_view content) {
  std::vector<Conversion> found = printf_conversions(content, true);
  std::vector<std::string> spelled(found.size());
  std::transform(found.begin(), found.end(), spelled.begin(),
                 [](const Conversion& c) { return std::string(c.spelled); });
  return spelled;
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// A conversion's position ("%2$d" is 2), or 0 when it has none. Past the
// number of conversions any position is as wrong as another, so a long one
// stops growing there.
std::size_t position_of(const std::string& conversion) {
  std::size_t digits = conversion.find_first_not_of("0123456789", 1);
  if (digits == 1 || digits == std::string::npos || conversion[digits] != '$')
    return 0;
  constexpr std::size_t BEYOND = std::size_t{1} << 24;
  std::size_t pos = 0;
  for (std::size_t i = 1; i < digits && pos < BEYOND; ++i)
    pos = 10 * pos + static_cast<std::size_t>(conversion[i] - '0');
  return pos;
}

// The argument letter the library takes for one conversion, or 0: asked of
// the library itself, letter by letter, so that its rules stay its own.
char letter_for(const std::string& conversion) {
  std::string alone = conversion;
  if (position_of(conversion) > 0) alone.erase(1, alone.find('$'));
  for (const char* c = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
       *c != '\0'; ++c)
    if (errfac_fits(alone.c_str(), std::string(1, *c).c_str())) return *c;
  return 0;
}

// The argument word that the conversions want, or nothing when one of them
// is none the library formats, or their positions leave a gap.
std::optional<std::string> wanted_word(const std::vector<std::string>& convs) {
  std::string word;
  std::string by_position(convs.size(), '\0');
  bool positional = false;
  for (const std::string& c : convs) {
    char letter = letter_for(c);
    std::size_t pos = position_of(c);
    if (letter == 0 || pos > convs.size()) return std::nullopt;
    word += letter;
    if (pos > 0) by_position[pos - 1] = letter;
    positional = positional || pos > 0;
  }
  if (!positional) return word;
  if (by_position.find('\0') != std::string::npos) return std::nullopt;
  return by_position;
}

// What comes closest to a conversion that the library does not format: the
// conversion character alone, and, since a length modifier says which type
// is meant, the same modifier with another character.
std::string closest_conversions(const std::string& conversion) {
  if (conversion == "%") return " (write '%%' for a percent sign)";
  std::vector<std::string> near;
  char last = conversion.back();
  bool is_letter = (last >= 'a' && last <= 'z') || (last >= 'A' && last <= 'Z');
  std::string bare = std::string("%") + last;
  if (is_letter && bare != conversion)
    if (char letter = letter_for(bare))
      near.push_back(in_quotes(std::string(1, letter)) + " with " +
                     in_quotes(bare));
  if (is_letter && conversion.find_first_of("hlLqjzt") != std::string::npos) {
    std::string other = conversion;
    for (char c = 'a'; c <= 'z'; ++c) {
      other.back() = c;
      if (char letter = letter_for(other)) {
        near.push_back(in_quotes(std::string(1, letter)) + " with " +
                       in_quotes(other));
        break;
      }
    }
  }
  if (near.empty()) return "";
  return " (use " + near[0] + (near.size() > 1 ? " or " + near[1] : "") + ")";
}

// The conversions of a file that the library does not format, with the
// line where what would do instead was said, so that a file full of '%lx'
// hears it once.
using Explained = std::map<std::string, LineNo>;

// Says which argument word the conversions want, or which of them the
// library does not format and what would do instead.
std::string conversion_advice(const std::vector<std::string>& convs,
                              std::string_view args, Explained& explained,
                              LineNo line) {
  if (std::optional<std::string> word = wanted_word(convs))
    return *word == args ? "" : ": they want " + in_quotes(*word);
  std::string advice;
  std::set<std::string_view> said;  // on this line
  for (const std::string& c : convs) {
    if (letter_for(c) != 0 || !said.insert(c).second) continue;
    advice += advice.empty() ? ": " : "; ";
    advice += in_quotes(c) + " is no conversion the library formats";
    auto [first, fresh] = explained.emplace(c, line);
    advice += fresh ? closest_conversions(c)
                    : ", as on line " + std::to_string(first->second);
  }
  // Each one would do; it is their positions that do not.
  if (advice.empty())
    return ": give every conversion a position from 1 to their number, or "
           "none";
  return advice;
}

// C99 replaces trigraphs before anything else, inside string literals too,
// so "??/" becomes a backslash that escapes the closing quote. Says which
// is the first trigraph in `s`, what C99 reads and, for the text of string
// literals, how to keep it; empty when there is none. `at` is given where
// it starts.
std::string trigraph_problem(std::string_view s, bool in_literal,
                             std::size_t& at) {
  static constexpr std::string_view TRIGRAPH_THIRDS = "=(/)'<!>-";
  static constexpr std::string_view TRIGRAPH_MEANINGS = "#[\\]^{|}~";
  for (std::size_t i = s.find("??"); i != std::string_view::npos;
       i = s.find("??", i + 1)) {
    std::size_t k = i + 2 < s.size() ? TRIGRAPH_THIRDS.find(s[i + 2])
                                     : TRIGRAPH_THIRDS.npos;
    at = i;
    if (k != TRIGRAPH_THIRDS.npos)
      return "the trigraph " + in_quotes(s.substr(i, 3)) +
             ", which -std=c99 reads as " +
             in_quotes(std::string(1, TRIGRAPH_MEANINGS[k])) +
             (in_literal
                  ? "; write " +
                        in_quotes("?\\?" + std::string(1, TRIGRAPH_THIRDS[k])) +
                        " to keep it"
                  : "");
  }
  return {};
}

// The identifier that a macro definition of `name` defines: as much of it
// as makes one. `name` begins with one.
std::string identifier_prefix(const std::string& name) {
  auto end = std::find_if_not(name.begin(), name.end(), is_identifier_char);
  return std::string(name.begin(), end);
}

char upper_byte(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), upper_byte);
  return s;
}

}  // namespace

std::optional<std::string> wanted_argument_word(std::string_view written) {
  std::string content;
  auto join = [&content](std::string_view literal,
                         const std::optional<LiteralProblem>&) {
    content += literal;
  };
  if (!string_literals(trim_right(written), join))
    return std::nullopt;
  return wanted_word(conversions(content));
}

bool near_miss(std::string_view a, std::string_view b) {
  constexpr std::size_t MAX_EDITS = 2;
  if (a.size() > b.size() + MAX_EDITS || b.size() > a.size() + MAX_EDITS)
    return false;
  auto same = [](char x, char y) { return upper_byte(x) == upper_byte(y); };
  // d[i][j]: the edits from a's first i bytes to b's first j, three rows.
  std::vector<std::vector<std::size_t>> d(
      3, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    auto& row = d[i % 3];
    const auto& up = d[(i - 1) % 3];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      row[j] = std::min({up[j] + 1, row[j - 1] + 1,
                         up[j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) &&
          same(a[i - 2], b[j - 1]))
        row[j] = std::min(row[j], d[(i - 2) % 3][j - 2] + 1);
    }
  }
  return d[a.size() % 3][b.size()] <= MAX_EDITS;
}

namespace {

// The directive that an unknown keyword was most likely meant to be.
std::optional<Keyword> meant_directive(std::string_view keyword) {
  if (near_miss(keyword, ".severity")) return Keyword::kSeverity;
  if (near_miss(keyword, ".facility")) return Keyword::kFacility;
  return std::nullopt;
}

std::optional<NoteKind> note_keyword(std::string_view keyword) {
  if (keyword == ".doc") return NoteKind::kDoc;
  if (keyword == ".url") return NoteKind::kUrl;
  if (keyword == ".deprecated") return NoteKind::kDeprecated;
  return std::nullopt;
}

// The rest of a directive line after its keyword, which split_directive()
// cut off at `keyword`; `end` is where the line ended before the cut.
std::string_view note_text(const char* keyword, const char* end) {
  const char* start = keyword + std::strlen(keyword);
  if (start < end) ++start;  // the delimiter the cut overwrote
  std::string_view rest(start, static_cast<std::size_t>(end - start));
  while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
  return trim_right(rest);
}

bool is_url_placeholder(std::string_view word) {
  return word == "{name}" || word == "{code}" || word == "{facility}";
}

std::string_view last_component(std::string_view path) {
  std::size_t start = path.size();
  while (start > root_size(path) && !is_separator(path[start - 1])) --start;
  return path.substr(start);
}

// Reads as much of the start of an output as its banner can be in.
bool written_by_tarvex(const std::string& path, std::size_t base_size,
                       bool header) {
  int err = 0;
  InStream in = open_readable(path, err);
  if (!in) return true;
  std::string head(banner_reach(base_size), '\0');
  head.resize(std::fread(head.data(), 1, head.size(), in.get()));
  return header ? is_generated_header(head) : is_generated_source(head);
}

bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The names tarvex derives for one argument, as a run with -o derives them:
// -C names the directory they go to; otherwise they are taken to go beside
// the file, which is where they go with --beside.
FileNames output_names(const std::string& arg, const LintSettings& s) {
  if (s.placement == Placement::kInto) return file_names(arg, s.rundir.c_str());
  return file_names(arg, dir_part(arg).c_str());
}

// Why a text that starts as a string literal is not string literals: one
// left open, or one closed early by a quote meant to be inside it, after
// which more of the text and another quote follow. Where that is, and the
// message; nothing when the text is something else.
std::optional<std::pair<std::size_t, std::string>> literal_fault(
    std::string_view text) {
  std::size_t i = 0;
  std::size_t closed = std::string_view::npos;  // the last closing quote
  for (;;) {
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i == text.size()) return std::nullopt;
    if (text[i] != '"') break;
    std::size_t open = i++;
    for (; i < text.size() && text[i] != '"'; ++i)
      if (text[i] == '\\') ++i;
    if (i >= text.size())
      return std::pair{open,
                       std::string("message text's string literal has no "
                                   "closing quote: the generated table would "
                                   "not compile")};
    closed = i++;
  }
  if (closed == std::string_view::npos ||
      text.find('"', i) == std::string_view::npos)
    return std::nullopt;
  return std::pair{closed,
                   std::string("message text holds an unescaped quote, which "
                               "ends its string literal: write '\\\"' for a "
                               "quote inside it; the generated table would "
                               "not compile")};
}

}  // namespace

class DefinitionChecker {
  using Definition = DefinitionRun::Definition;

 public:
  DefinitionChecker(DefinitionRun& run, int file, std::string basename,
                    const RecordSinks& sinks, std::uint32_t first_line_shift)
      : run_(run),
        file_(file),
        first_line_shift_(first_line_shift),
        basename_(std::move(basename)),
        sinks_(sinks) {}

  // Each line's diagnostics are about what the line is about, those at the
  // end about the facility; the caller's subject is restored after them.
  void check(LineReader& lines) {
    Subject subject(longname_);
    while (!lines.eof()) {
      char* buf = lines.next();
      line_ = lines.lineno();
      line_start_ = start_of_line(buf);
      LineKind kind = line_kind(buf);
      set_line_subject(buf, kind);
      if (kind == LineKind::kDirective)
        directive(buf);
      else if (kind == LineKind::kCode)
        code_line(buf);
    }
    report.set_subject_part(std::nullopt);
    report.swap_subject(longname_);
    finish();
  }

 private:
  Place here() const { return {file_, line_}; }
  // The place of a word of the line, a view into its buffer.
  Place at(std::string_view word) const {
    if (word.empty()) return here();
    auto column = static_cast<std::uint32_t>(word.data() - line_start_ + 1) +
                  (line_ == 1 ? first_line_shift_ : 0);
    return {file_, line_, column,
            column + static_cast<std::uint32_t>(word.size())};
  }
  // The reader skips the blanks that start a line after the first, and
  // cuts the line before it at its end with a NUL.
  const char* start_of_line(const char* buf) {
    if (origin_ == nullptr) origin_ = buf;
    while (buf > origin_ && buf[-1] != '\n' && buf[-1] != '\0') --buf;
    return buf;
  }

  // What the line's diagnostics are about, read before the line is cut
  // into words: a '.facility' line's long name, a code line's name within
  // its facility; any other line is about the facility it is in. The
  // report is given the facility's name again only after it changed.
  void set_line_subject(const char* buf, LineKind kind) {
    auto word = [&buf] {
      while (*buf == ' ' || *buf == '\t') ++buf;
      const char* start = buf;
      while (*buf != '\0' && !is_space(*buf)) ++buf;
      return std::string_view(start, static_cast<std::size_t>(buf - start));
    };
    std::optional<std::string_view> part;
    if (kind == LineKind::kCode) {
      part = word();
    } else if (kind == LineKind::kDirective && word() == ".facility") {
      report.swap_subject(std::string(word()));
      report.set_subject_part(std::nullopt);
      subject_is_facility_ = false;
      return;
    }
    if (!subject_is_facility_) report.swap_subject(longname_);
    subject_is_facility_ = true;
    report.set_subject_part(part);
  }

  void finish() {
    check_documented();
    if (defines_)
      define(*shortname_ + "LAST_ERROR", "the last code",
             first_code_ + static_cast<long>(count_) - 1, false,
             last_code_line_ ? last_code_at_ : facility_at_);
    if (!saw_facility_)
      report.add({file_, 1}, Rule::kNoFacility,
                 "no '.facility' directive: tarvex refuses the file");
    else if (shortname_ && code_lines_ == 0)
      report.add(facility_at_, Rule::kEmptyTable,
                 "facility " + in_quotes(longname_) +
                     " has no code lines: its table would be an empty "
                     "array, which C refuses");
  }

  void directive(char* buf) {
    const char* end = buf + std::strlen(buf);
    DirectiveLine d = split_directive(buf);
    keyword_ = d.keyword;
    if (d.kind == Keyword::kFacility)
      facility();
    else if (d.kind == Keyword::kSeverity)
      severity();
    else if (std::optional<NoteKind> kind = note_keyword(d.keyword))
      note(*kind, note_text(d.keyword, end));
    else
      unknown_directive(d.keyword);
  }

  // A '.doc', '.url' or '.deprecated' line: tarvex ignores it, the
  // catalogue gives it to the facility's latest code or, before its first,
  // to the facility.
  void note(NoteKind kind, std::string_view text) {
    bool of_code = count_ > 0;
    if (!check_note_place(kind, of_code)) return;
    if (kind == NoteKind::kDoc && text.empty())
      report.add(here(), Rule::kDocEmpty,
                 "'.doc' without text adds nothing to the explanation");
    if (kind == NoteKind::kUrl) check_url(text);
    if (kind == NoteKind::kDoc && of_code) documented_ = true;
    if (passes_on_ && sinks_.note)
      sinks_.note(NoteRecord{kind, text, of_code, here()});
  }

  // Whether the line has something to belong to.
  bool check_note_place(NoteKind kind, bool of_code) {
    const char* what = kind == NoteKind::kDoc   ? "'.doc'"
                       : kind == NoteKind::kUrl ? "'.url'"
                                                : "'.deprecated'";
    std::string problem;
    if (!saw_facility_)
      problem = " before any '.facility' belongs to nothing";
    else if (kind == NoteKind::kDeprecated && !of_code)
      problem = " before the facility's first code line marks no code";
    if (problem.empty()) return true;
    report.add(here(), Rule::kNoteMisplaced,
               std::string(what) + problem + " and is ignored");
    return false;
  }

  void check_url(std::string_view url) {
    for (std::size_t open = url.find('{'); open != std::string_view::npos;
         open = url.find('{', open + 1)) {
      std::size_t close = url.find('}', open);
      std::string_view word = close == std::string_view::npos
                                  ? url.substr(open)
                                  : url.substr(open, close - open + 1);
      if (is_url_placeholder(word)) continue;
      report.add(here(), Rule::kUrlUnknownPlaceholder,
                 "link template holds " + in_quotes(word) +
                     ", which is written as it stands: the placeholders are "
                     "{name}, {code} and {facility}");
    }
  }

  // When asked, a code line whose code no '.doc' explains is reported as
  // the next line of the file begins, or at the end of the file.
  void check_documented() {
    if (!run_.settings_.want_docs || undocumented_line_ == 0) return;
    if (!documented_)
      report.add({file_, undocumented_line_}, Rule::kCodeWithoutDoc,
                 "code " +
                     in_quotes(shortname_.value_or("") +
                               std::string(undocumented_name_)) +
                     " has no '.doc' line that explains it");
    undocumented_line_ = 0;
  }

  // tarvex ignores the line. A misspelt '.severity' or '.facility' where
  // none is in force would make it refuse every line the directive was
  // meant for; the lines are then read as if it were the one meant, so
  // that their own problems show, and the refusal is said once.
  void unknown_directive(std::string_view keyword) {
    std::optional<Keyword> meant = meant_directive(keyword);
    std::string name = meant == Keyword::kSeverity ? ".severity" : ".facility";
    std::string text =
        "unknown directive " + in_quotes(keyword) + " is ignored";
    if (meant) text += "; did you mean " + in_quotes(name) + "?";
    bool stands_in =
        (meant == Keyword::kSeverity && saw_facility_ && !in_severity_) ||
        (meant == Keyword::kFacility && !saw_facility_);
    if (stands_in) text += " The lines after it are checked as if it were.";
    Diagnostic& diag = report.add(at(keyword), Rule::kUnknownDirective, text);
    if (meant) diag.fix = Fix{at(keyword), name};
    if (!stands_in) return;
    stand_in_ = {line_, std::string(keyword), *meant, false};
    if (*meant == Keyword::kSeverity)
      severity();
    else
      facility();
  }

  // The first line that tarvex refuses because it ignored the stand-in
  // directive; false if there is none.
  bool refused_for_stand_in(Keyword needed, const char* what) {
    if (stand_in_.line == 0 || stand_in_.kind != needed || stand_in_.said)
      return false;
    stand_in_.said = true;
    Rule rule = needed == Keyword::kSeverity ? Rule::kCodeLineBeforeSeverity
                                             : Rule::kSeverityBeforeFacility;
    report.add(here(), rule,
               std::string(what) + ", as tarvex ignores " +
                   in_quotes(stand_in_.keyword) + " on line " +
                   std::to_string(stand_in_.line) +
                   ": tarvex refuses the file");
    return true;
  }

  void facility() {
    check_documented();
    if (stand_in_.line != line_) stand_in_ = {};
    saw_facility_ = true;
    in_severity_ = false;
    passes_on_ = false;
    names_.clear();
    registry_entry_.reset();
    defines_ = false;
    last_code_line_ = 0;
    count_ = 0;
    code_lines_ = 0;
    facility_at_ = here();
    // gettok(nullptr, ...) goes on past the keyword of the line that
    // directive() started it on with split_directive(); nothing between
    // starts another.
    std::string_view longword = gettok(nullptr, WORD_DELIMS);
    std::string_view shortword = gettok(nullptr, WORD_DELIMS);
    std::string longname(longword);
    std::string shortname(shortword);
    if (longname.empty() || shortname.empty()) {
      report.add(at(keyword_), Rule::kFacilityWithoutNames,
                 std::string("'.facility' without a ") +
                     (longname.empty() ? "long name" : "short name"));
      shortname_.reset();
      return;
    }
    longname_ = longname;
    subject_is_facility_ = false;
    shortname_ = shortname;
    facility_at_ = at(longword);
    shortname_at_ = at(shortword);
    makes_identifiers_ = is_identifier(shortname + "FACILITY");
    check_second_facility();
    check_shared_facility();
    check_facility_code();
    check_longname();
    if (!makes_identifiers_)
      report.add(shortname_at_, Rule::kShortNameNotIdentifier,
                 "short name " + in_quotes(shortname) +
                     " does not make C identifiers: the header's "
                     "declaration of " +
                     in_quotes(shortname + "errinit") + " would not compile");
    define_facility_names();
    if (sinks_.facility)
      sinks_.facility(FacilityRecord{longname_, *shortname_, facility_at_});
    passes_on_ = static_cast<bool>(sinks_.code);
  }

  // What the header and source of the facility define besides the macros of
  // its codes: its names are known only when its code is, and only a short
  // name that makes identifiers gives names to check.
  void define_facility_names() {
    defines_ = registry_entry_ && makes_identifiers_;
    if (!defines_) return;
    facility_number_ = run_.new_facility(*shortname_, longname_, shortname_at_);
    first_code_ = static_cast<long>(registry_entry_->code) * (1L << FAC_SHIFT);
    if (first_facility_->line == line_)
      run_.define(basename_ + GUARD_SUFFIX,
                  {here(), facility_number_, Definition::Made::kGuard,
                   "the include guard", true, std::nullopt, false});
    define(*shortname_ + "FACILITY", "the facility code",
           registry_entry_->code);
    define(*shortname_ + "FIRSTERROR", "the first code", first_code_);
    define(*shortname_ + "errinit", "the init routine", std::nullopt);
    define(*shortname_ + "errlist", "the table", std::nullopt);
    if (run_.settings_.with_names)
      define(*shortname_ + "errnames", "the table of names", std::nullopt,
             true);
  }

  // A macro with its value, or else a function or table.
  void define(const std::string& name, const char* what,
              std::optional<long> macro, bool source_only = false,
              std::optional<Place> where = std::nullopt) {
    run_.define(name, {where.value_or(shortname_at_), facility_number_,
                       Definition::Made::kFacility, what, macro.has_value(),
                       macro, source_only});
  }

  // The long name is written into comments of both outputs and into the
  // string literal that the init routine stores.
  void check_longname() {
    if (longname_.find('"') != std::string::npos ||
        longname_.find('\\') != std::string::npos)
      report.add(facility_at_, Rule::kLongNameBreaksString,
                 "long name " + in_quotes(longname_) +
                     " holds a double quote or backslash, which breaks the "
                     "init routine's string literal");
    if (longname_.find("*/") != std::string::npos)
      report.add(facility_at_, Rule::kLongNameClosesComment,
                 "long name " + in_quotes(longname_) +
                     " holds '*/', which closes the comment that names it in "
                     "both outputs: the rest does not compile");
    std::size_t where = 0;
    if (std::string tri = trigraph_problem(longname_, false, where);
        !tri.empty())
      report.add(facility_at_, Rule::kLongNameBreaksString,
                 "long name " + in_quotes(longname_) + " holds " + tri +
                     " in the init routine's string literal");
  }

  void check_second_facility() {
    if (!first_facility_) {
      first_facility_ = at(keyword_);
      check_guard();
      return;
    }
    report
        .add(at(keyword_), Rule::kSecondFacility,
             "second '.facility' directive: the header would open a second "
             "include guard that nothing closes, which no compiler takes, "
             "and the source would hold only the last facility's table")
        .notes.push_back({*first_facility_, "the first one is here"});
  }

  // Two files of one facility would both fill its entry of the facility
  // array. Each later file's note names the first.
  void check_shared_facility() {
    auto [it, fresh] = run_.facilities_.emplace(longname_, facility_at_);
    if (fresh || it->second.file == file_) return;
    report
        .add(facility_at_, Rule::kFacilityInTwoFiles,
             "facility " + in_quotes(longname_) +
                 " is defined in another file too: both init routines fill "
                 "its entry of the facility array")
        .notes.push_back({it->second, "the other definition is here"});
  }

  void check_facility_code() {
    std::optional<Entry> entry = run_.reg_.find(longname_);
    registry_entry_ = entry;
    if (!entry) {
      report.add(facility_at_, Rule::kFacilityNotInRegistry,
                 "facility " + in_quotes(longname_) +
                     " is not in the registry (" + run_.reg_.describe() + ")");
      return;
    }
    long max = run_.settings_.max_facilities;
    if (entry->code >= 0 && entry->code < max) return;
    report
        .add(facility_at_, Rule::kFacilityCodeOutsideArray,
             "facility code " + std::to_string(entry->code) + " of " +
                 in_quotes(longname_) + " is not from 0 to " +
                 std::to_string(max - 1) +
                 ": its init routine would store outside the facility array")
        .notes.push_back({entry->at, in_quotes(longname_) + " has code " +
                                         std::to_string(entry->code) +
                                         " here"});
  }

  void check_guard() {
    std::string guard = basename_ + GUARD_SUFFIX;
    if (!is_identifier(guard))
      report.add(here(), Rule::kGuardNotIdentifier,
                 "include guard " + in_quotes(guard) +
                     " is not a C identifier (it comes from the file name)");
  }

  void severity() {
    refused_for_stand_in(Keyword::kFacility,
                         "'.severity' before any '.facility'");
    if (stand_in_.kind == Keyword::kSeverity && stand_in_.line != line_)
      stand_in_ = {};
    if (!saw_facility_) {
      report.add(at(keyword_), Rule::kSeverityBeforeFacility,
                 "'.severity' before any '.facility'");
      return;
    }
    in_severity_ = true;
    // gettok(nullptr, ...) goes on past the keyword of the line that
    // directive() started it on with split_directive(); nothing between
    // starts another.
    severity_word_ = gettok(nullptr, WORD_DELIMS);
    severity_ = std::string(severity_word_);
    if (is_severity_name(severity_)) return;
    std::string text =
        "unknown severity " + in_quotes(severity_) + " is taken as SUCCESS (0)";
    bool near = is_severity_name(upper(severity_));
    if (near) text += "; did you mean " + in_quotes(upper(severity_)) + "?";
    Diagnostic& d =
        report.add(at(severity_word_), Rule::kUnknownSeverity, text);
    if (near) d.fix = Fix{at(severity_word_), upper(severity_)};
  }

  void code_line(char* buf) {
    ++code_lines_;
    if (!in_severity_) {
      report.add(here(), Rule::kCodeLineBeforeSeverity,
                 buf[0] == '\0' || is_space(buf[0])
                     ? "blank or indented first line is a code line before "
                       "any '.severity'"
                     : "code line before any '.severity' of its facility");
      return;
    }
    refused_for_stand_in(Keyword::kSeverity,
                         "code line before any '.severity' of its facility");
    if (++count_ == MAX_CODES + 1)
      report.add(here(), Rule::kTooManyCodes,
                 "facility " + in_quotes(longname_) + " has more than " +
                     std::to_string(MAX_CODES) + " errors");
    const CodeLine cl = split_code_line(buf);
    check_documented();
    undocumented_line_ = line_;
    undocumented_name_ = std::string_view(cl.name, cl.name_size);
    documented_ = false;
    name_at_ = at(std::string_view(cl.name, cl.name_size));
    if (count_ == 1) check_zero_code(std::string_view(cl.name, cl.name_size));
    check_name(std::string_view(cl.name, cl.name_size));
    check_text(cl, check_args(cl.args));
    if (passes_on_) pass_on(cl);
  }

  void pass_on(const CodeLine& cl) {
    sinks_.code(CodeRecord{longname_, *shortname_, count_ - 1,
                           std::string_view(cl.name, cl.name_size),
                           std::string_view(cl.args, cl.args_size),
                           std::string_view(cl.text, cl.text_size),
                           severity_word_, name_at_});
  }

  // Facility code 0 gives its first code the value 0, which C's `if (code)`,
  // C++'s `if (ec)` and Python's bool() take for no error.
  void check_zero_code(std::string_view name) {
    if (!shortname_ || !registry_entry_ || registry_entry_->code != 0 ||
        severity_code(severity_) == 0)
      return;
    report
        .add(name_at_, Rule::kCodeReadsAsSuccess,
             in_quotes(*shortname_ + std::string(name)) +
                 " has the value 0, which C, C++ and Python read as success, "
                 "but severity " +
                 severity_ +
                 ": make a SUCCESS code the facility's first line, before "
                 "its first release")
        .notes.push_back(
            {registry_entry_->at, in_quotes(longname_) + " has code 0 here"});
  }

  // The name is looked up once. A line whose name makes a macro finds it
  // in the run's definitions, entering it there within the most codes a
  // facility holds (past them tarvex refuses the file, so what the lines
  // would define is left alone); a name that the facility used before, on
  // such a line, has its macro first defined there as a code line of the
  // facility. The facility's own names hold the names of the other lines.
  // The short name makes identifiers, so the macro is one when the name is
  // made of identifier characters alone.
  void check_name(std::string_view name) {
    bool identifier_chars =
        std::all_of(name.begin(), name.end(), is_identifier_char);
    std::string macro;
    const Definition* first = nullptr;  // of the macro, before this line
    bool entered = false;
    if (defines_ && identifier_chars) {
      macro = *shortname_;
      macro += name;
      if (count_ <= MAX_CODES) {
        auto [it, fresh] = run_.enter(macro, code_definition());
        first = fresh ? nullptr : &it->second;
        entered = fresh;
        last_code_line_ = line_;
        last_code_at_ = name_at_;
      } else if (auto it = run_.defined_.find(macro);
                 it != run_.defined_.end()) {
        first = &it->second;
      }
    }
    std::optional<Place> before;  // the name's first use in the facility
    if (first && first->made == Definition::Made::kCodeLine &&
        first->facility == facility_number_) {
      before = first->at;
    } else if (!entered) {
      auto [use, fresh] = names_.emplace(name, name_at_);
      if (!fresh) before = use->second;
    }
    if (before)
      report
          .add(name_at_, Rule::kErrorNameRepeated,
               "error name " + in_quotes(name) + " is defined again")
          .notes.push_back({*before, "the first definition is here"});
    if (shortname_ && makes_identifiers_ && !identifier_chars) {
      std::string bad = *shortname_ + std::string(name);
      report.add(name_at_, Rule::kErrorNameNotIdentifier,
                 "macro " + in_quotes(bad) +
                     " is not a C identifier: its '#define' defines " +
                     in_quotes(identifier_prefix(bad)) + " instead");
    }
    if (first && count_ <= MAX_CODES)
      run_.check_again(macro, *first, code_definition());
  }

  // What a code line that makes a macro defines.
  Definition code_definition() const {
    return {name_at_,
            facility_number_,
            Definition::Made::kCodeLine,
            "a code line's code",
            true,
            first_code_ + static_cast<long>(count_) - 1,
            false};
  }

  // False when the argument word is broken already.
  bool check_args(std::string_view args) {
    if (args.find_first_of("\"\\") == std::string_view::npos) return true;
    report.add(at(args), Rule::kArgumentWordBreaksString,
               "argument word " + in_quotes(args) +
                   " holds a double quote or backslash, which breaks its "
                   "C string");
    return false;
  }

  // The text is copied into the C table as it stands: it must be a string
  // literal, or a macro that names one, which cannot be checked further.
  void check_text(const CodeLine& cl, bool args_fine) {
    std::string_view text = trim_right(cl.text);
    std::string& content = content_;
    content.clear();
    pieces_.clear();
    std::vector<LiteralProblem> problems;  // one a literal at most
    auto join = [this, &content, &problems](
                    std::string_view literal,
                    std::optional<LiteralProblem>& p) {
      pieces_.push_back({content.size(), literal.data()});
      content += literal;
      if (p) {
        p->start =
            static_cast<std::size_t>(literal.data() - line_start_) + p->start;
        problems.push_back(std::move(*p));
      }
    };
    if (text.empty()) {
      std::string args = cl.args[0] ? "; " + in_quotes(cl.args) +
                                          " is read as its argument word"
                                    : "";
      report.add(here(), Rule::kMissingText,
                 "code line has no message text: its table entry would "
                 "leave the text a null pointer" +
                     args);
    } else if (string_literals(text, join)) {
      std::size_t where = 0;
      if (std::string tri = trigraph_problem(text, true, where); !tri.empty())
        report.add(at(text.substr(where, 3)), Rule::kTextTrigraph,
                   "message text holds " + tri);
      for (LiteralProblem& p : problems)
        report.add(at({line_start_ + p.start, p.size}), p.rule,
                   std::move(p.text));
      if (args_fine) check_conversions(cl, content);
    } else if (auto fault = literal_fault(text)) {
      report.add(at(text.substr(fault->first, 1)), Rule::kTextNotAString,
                 std::move(fault->second));
    } else if (!is_identifier(text)) {
      report.add(at(text), Rule::kTextNotAString,
                 "message text is neither one C string literal nor one "
                 "identifier: the generated table would not compile");
    }
  }

  // Where a conversion of the joined text stands in the line.
  Place conversion_at(const Conversion& c) const {
    auto piece = std::prev(std::upper_bound(
        pieces_.begin(), pieces_.end(), c.start,
        [](std::size_t start, const auto& p) { return start < p.first; }));
    return at({piece->second + (c.start - piece->first), c.spelled.size()});
  }

  // At the first conversion the library does not format, or else the
  // argument word, or the first conversion where it has none.
  void check_conversions(const CodeLine& cl, const std::string& content) {
    if (errfac_fits(content.c_str(), cl.args)) return;
    std::string_view args(cl.args, cl.args_size);
    std::vector<Conversion> found = printf_conversions(content, true);
    std::vector<std::string> convs = conversions(content);
    Place where =
        args.empty() && !found.empty() ? conversion_at(found[0]) : at(args);
    for (std::size_t i = 0; i < found.size(); ++i)
      if (letter_for(convs[i]) == 0) {
        where = conversion_at(found[i]);
        break;
      }
    std::string spelled = in_quotes(joined(convs));
    std::string text =
        args.empty()
            ? "the text's conversions " + spelled + " have no argument word"
        : convs.empty()
            ? "argument word " + in_quotes(args) +
                  " does not match the text, which has no conversions"
            : "argument word " + in_quotes(args) +
                  " does not match the text's conversions " + spelled;
    Diagnostic& d =
        report.add(where, Rule::kConversionsMismatch,
                   text + conversion_advice(convs, args, explained_, line_));
    if (std::optional<std::string> word = wanted_word(convs)) {
      Place insert = at(std::string_view(cl.text, cl.text_size).substr(0, 1));
      insert.end_column = insert.column;
      d.fix = args.empty() ? Fix{insert, *word + " "} : Fix{at(args), *word};
    }
  }

  DefinitionRun& run_;
  int file_;
  std::uint32_t first_line_shift_;  // the bytes taken off line 1's start
  std::string basename_;
  const RecordSinks& sinks_;
  LineNo line_ = 0;
  // Where the line starts in the buffer, and where the buffer does.
  const char* line_start_ = nullptr;
  const char* origin_ = nullptr;
  std::string_view keyword_;  // of the directive line
  Place shortname_at_{};
  Place name_at_{};  // of the code line
  Place last_code_at_{};
  bool saw_facility_ = false;
  bool in_severity_ = false;
  bool subject_is_facility_ = true;  // the report's subject is longname_
  std::size_t count_ = 0;       // the code lines that number codes
  std::size_t code_lines_ = 0;  // also those that tarvex refuses
  std::string longname_;
  std::string severity_;
  std::string_view severity_word_;  // the same, in the text
  // A misspelt directive read as the one meant (on no line: none), and
  // whether the refusal it hides has been said.
  struct StandIn {
    LineNo line = 0;
    std::string keyword;
    Keyword kind = Keyword::kOther;
    bool said = false;
  };
  StandIn stand_in_;
  bool passes_on_ = false;  // to the sink
  std::optional<std::string> shortname_;
  Place facility_at_{};
  std::optional<Place> first_facility_;
  std::optional<Entry> registry_entry_;  // of the facility in force
  // Whether the names its outputs define are checked, its number among the
  // run's facilities, its first code and the line of its last.
  bool defines_ = false;
  std::size_t facility_number_ = 0;
  long first_code_ = 0;
  LineNo last_code_line_ = 0;
  // The latest code line and its macro name, and whether a '.doc' explains
  // it (when asked).
  LineNo undocumented_line_ = 0;
  bool documented_ = false;
  bool makes_identifiers_ = false;  // the short name, as a macro's start
  NameMap<Place> names_;            // the facility's, with their places
  std::string_view undocumented_name_;  // within its facility
  std::string content_;  // a text's literals joined, kept for its room
  // Where each literal of it starts in the joined text and in the line.
  std::vector<std::pair<std::size_t, const char*>> pieces_;
  Explained explained_;
};

std::string DefinitionRun::Definition::what_is(const std::string& name) const {
  if (made != Made::kGuard) return what;
  std::string base = name.substr(0, name.size() - std::strlen(GUARD_SUFFIX));
  return std::string(what) + " of " + base + ".h";
}

std::string DefinitionRun::Definition::described(
    const std::string& name) const {
  return what_is(name) + (value ? " (" + std::to_string(*value) + ")" : "");
}

std::size_t DefinitionRun::new_facility(const std::string& shortname,
                                        const std::string& longname, Place at) {
  prefixes_.push_back(shortname);
  auto [first, fresh] = by_prefix_.emplace(shortname, std::pair{at, longname});
  if (!fresh && first->second.second != longname)
    report
        .add(at, Rule::kNameDefinedTwice,
             "short name " + in_quotes(shortname) + " is that of facility " +
                 in_quotes(first->second.second) +
                 " too: the outputs of both define " +
                 in_quotes(shortname + "errinit") + ", " +
                 in_quotes(shortname + "errlist") + ", " +
                 in_quotes(shortname + "FACILITY") +
                 " and the macros of every code name they share, so that "
                 "they do not build together")
        .notes.push_back({first->second.first, "the other facility is here"});
  return prefixes_.size() - 1;
}

// Looked up before it is made, a node is made only for a name not defined.
std::pair<DefinitionRun::Definitions::iterator, bool> DefinitionRun::enter(
    const std::string& name, const Definition& d) {
  auto it = defined_.lower_bound(name);
  if (it != defined_.end() && it->first == name) return {it, false};
  return {defined_.emplace_hint(it, name, d), true};
}

// The first definition stays the one that later ones are compared with.
void DefinitionRun::define(const std::string& name, const Definition& d) {
  if (!is_identifier(name)) return;
  auto [first, fresh] = enter(name, d);
  if (!fresh) check_again(name, first->second, d);
}

void DefinitionRun::check_again(const std::string& name,
                                const Definition& first, const Definition& d) {
  using Made = Definition::Made;
  bool same_code_lines = first.facility == d.facility &&
                         first.made == Made::kCodeLine &&
                         d.made == Made::kCodeLine;
  if (same_code_lines ||
      (first.made == Made::kGuard && d.made == Made::kGuard))
    return;
  if (first.facility != d.facility &&
      (prefixes_[first.facility] == prefixes_[d.facility] ||
       first.source_only || d.source_only))
    return;
  bool alike = first.macro && d.macro && first.value == d.value;
  std::string text = in_quotes(name) + " is defined twice in the outputs: as " +
                     d.described(name) + " and, before, as " +
                     first.described(name);
  if (alike)
    text +=
        ", with the same value: C allows that, but the name means two "
        "things";
  else if (first.macro && d.macro)
    text += "; the second '#define' gives it another value";
  else
    text += "; the macro replaces the name of " +
            (first.macro ? d : first).what_is(name) +
            ", and the outputs do not compile";
  report
      .add(d.at, alike ? Rule::kNameDefinedAgainAlike : Rule::kNameDefinedTwice,
           text)
      .notes.push_back({first.at, "the first definition is here"});
}

// Where the outputs go is judged only when the command line says how tarvex
// runs; what they are named is judged always.
void DefinitionRun::check_outputs(const FileNames& out, int file) {
  Place at{file, 1};
  bool placed = settings_.placement != Placement::kUnknown;
  if (auto [it, fresh] = outputs_.emplace(out.hfile, at); placed && !fresh)
    report
        .add(at, Rule::kSameOutputs,
             "this file's outputs " + out.hfile + " and " + out.cfile +
                 " are those of another file too: the later run overwrites "
                 "them")
        .notes.push_back({it->second, "the other file is here"});
  if (last_component(out.basename) == "errors")
    report.add(at, Rule::kBaseNameErrors,
               "base name " + in_quotes(out.basename) + " makes tarvex write " +
                   (placed ? out.hfile : name_part(out.hfile)) +
                   ", which the generated source then includes in place of "
                   "the run-time library's errors.h");
  if (out.basename.empty())
    report.add(at, Rule::kOutputsElsewhere,
               "outputs would go to " + in_quotes(out.hfile) + " and " +
                   in_quotes(out.cfile) +
                   ": tarvex names them after the argument up to its first "
                   "dot");
  if (!placed) return;
  for (const std::string* output : {&out.hfile, &out.cfile})
    if (is_regular_file(*output) &&
        !written_by_tarvex(*output, out.basename.size(), output == &out.hfile))
      report.add(
          at, Rule::kOverwritesForeignFile,
          "tarvex would overwrite " + *output + ", which it did not write");
}

// Windows editors write the mark; tarvex takes its bytes for the start of
// the first line, which is then a code line before any '.severity'. The
// rest is checked as if the mark were not there, so that the one cause is
// said once; the length of the mark taken off, which line 1's columns
// count.
std::uint32_t DefinitionRun::check_byte_order_mark(std::string& text,
                                                   int file) {
  constexpr std::string_view MARK = "\xEF\xBB\xBF";
  if (text.compare(0, MARK.size(), MARK) != 0) return 0;
  text.erase(0, MARK.size());
  report.add({file, 1, 1, static_cast<std::uint32_t>(MARK.size()) + 1},
             Rule::kByteOrderMark,
             "the file begins with a UTF-8 byte-order mark (EF BB BF), which "
             "tarvex reads as the first bytes of line 1: that line is then a "
             "code line before any '.severity', and tarvex refuses the file; "
             "save it as UTF-8 without the mark. The lines are checked as if "
             "it were not there.");
  return static_cast<std::uint32_t>(MARK.size());
}

// A file named twice, however it is spelled, is read once when it is to
// write the same outputs again: that run changes nothing. A file is known by
// its identity, links followed, as tarvex knows its inputs; one that cannot
// be found by its name.
std::unique_ptr<LineReader> DefinitionRun::lint(const std::string& arg,
                                                const RecordSinks& sinks) {
  FileNames names = output_names(arg, settings_);
  const std::string& path = names.cmdfile;
  std::optional<FileId> id = file_id(path);
  if (id ? !ids_.insert({*id, names.hfile}).second
         : !names_.insert({path, names.hfile}).second)
    return nullptr;
  int file = report.file(path);
  {
    Muted muted(settings_.quiet);
    check_outputs(names, file);
  }
  std::optional<std::string> text = read_file(path);
  if (!text) return nullptr;
  Muted muted(settings_.quiet);
  std::uint32_t shift = check_byte_order_mark(*text, file);
  auto lines = std::make_unique<LineReader>(std::move(*text));
  DefinitionChecker(*this, file, names.basename, sinks, shift).check(*lines);
  return lines;
}
