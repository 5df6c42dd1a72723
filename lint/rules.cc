// The table of the kinds of diagnostic tarvex-lint gives, made from the one
// list of rules in lint.h, in its order.
#include <iterator>

#include "lint.h"

namespace {

constexpr RuleInfo RULES[] = {
#define TARVEX_LINT_RULE_INFO(rule, id, name, kind, summary) \
  {id, name, Kind::kind, summary},
    TARVEX_LINT_RULES(TARVEX_LINT_RULE_INFO)
#undef TARVEX_LINT_RULE_INFO
};

}  // namespace

std::size_t rule_count() { return std::size(RULES); }

// Returns a reference into the constant table, so no row is copied and the reference stays good
// for the whole run. Report::add reads the kind here even for a diagnostic that it then drops; a
// rule of kind note, such as registry_comment_word, raises neither the error nor the warning
// count.
const RuleInfo& rule_info(Rule rule) {
  // The enum value is the index: Rule::no_facility is 9, and RULES[9] is the row of TL201. It is
  // used as it comes, so the argument has to be a value that has a row.
  return RULES[static_cast<std::size_t>(rule)];
}
