// tarvex-lint --baseline: the definitions of the last release, as the JSON
// catalogue of tarvex-catalog gives them, against those of the files given,
// so that no code a program or a log holds ever changes its meaning.
#ifndef TARVEX_LINT_BASELINE_H
#define TARVEX_LINT_BASELINE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lint.h"

// Where on its line a name, a text or an entry stands, counted as a Place
// counts; 0 where that is not known.
struct Columns {
  std::uint32_t column = 0;
  std::uint32_t end_column = 0;
};

// One code, as the baseline lists it or a definition file now defines it.
struct StableCode {
  std::string name;           // the macro name, prefix included
  long number = 0;            // in its facility, from 0
  int severity = 0;           // -4..0
  std::string severity_word;  // as the directive or the catalogue spells it
  std::string args;
  std::optional<std::string> text;  // decoded; none for a macro
  LineNo line = 0;                  // in the definition file
  LineNo entry_line = 0;            // of its entry, in the baseline
  // On those lines: its name, argument word and text; its entry.
  Columns name_at, args_at, text_at, entry_at;
  // Where the catalogue has them: its explanation, its link, and, when it
  // is deprecated, the name of its replacement ("" for none).
  std::optional<std::string> doc;
  std::optional<std::string> url;
  std::optional<std::string> deprecated;
};

struct StableFacility {
  std::string name;  // the long name
  std::string prefix;
  std::optional<long> code;  // none where the registry lacks it
  std::string registry_file;
  LineNo registry_line = 0;
  std::string file;  // the definition file
  LineNo line = 0;   // of the '.facility' directive; 0 in the baseline
  LineNo entry_line = 0;
  // On those lines: the long name, the registry's name; its entry.
  Columns name_at, registry_at, entry_at;
  std::vector<StableCode> codes;  // in code order
  // The indexes of the codes in the order of their names, as the reading
  // of a catalogue leaves them; empty where they were not put in order.
  std::vector<std::size_t> name_order;
  std::optional<std::string> doc;  // where the catalogue has one
  std::optional<std::string> url;
};

struct Baseline {
  std::string path;
  std::vector<StableFacility> facilities;
};

// The catalogue at `path`, or nothing and why not in `problem`: the file
// and, where there is one, the place, as "path:line:column: what".
std::optional<Baseline> read_baseline(const std::string& path,
                                      std::string& problem);

// What the printf conversions of a text take, in order, as the comparison
// tells them apart: a text may change its words, but not these.
std::vector<std::string> text_conversions(std::string_view text);

// How much of the baseline's project the files given are.
enum class BaselineScope {
  kSome,     // some of it: none of its facilities is an error
  kAll,      // all of it: each facility that none defines is an error
  kPartial,  // any part, also one without its facilities
};

// Fills `c` with the code line `r` as the catalogue lists it, `severity`
// being the code of its severity word.
void stable_code(const CodeRecord& r, int severity, StableCode& c);

// The definition files' side, copied from the reader's records while the
// files are checked.
class BaselineCheck {
 public:
  BaselineCheck(const Baseline& base, BaselineScope scope)
      : base_(base), scope_(scope) {}
  // What the files' records are shown to, the facilities' codes looked up
  // in `reg`.
  RecordSinks sinks(const Registry& reg);
  // Reports every difference that changes what a code means.
  void finish() const;
  // The definitions of the files read so far.
  const std::vector<StableFacility>& definitions() const { return now_; }

 private:
  const Baseline& base_;
  BaselineScope scope_;
  std::vector<StableFacility> now_;
  std::string severity_word_;  // of the code last shown, and its value
  int severity_ = 0;
};

// Reports what changed from `base` to `now`, and what `now` lacks of the
// baseline as `scope` has it.
void compare_baseline(const Baseline& base,
                      const std::vector<StableFacility>& now,
                      BaselineScope scope);

#endif  // TARVEX_LINT_BASELINE_H
