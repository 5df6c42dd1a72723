// The kinds of diagnostic tarvex-lint gives: identifier, name, how grave and
// what each is about. The identifiers are published (tarvex-lint(1), SARIF):
// a kind that goes keeps its identifier unused, a new one takes a new one.
#include "lint.h"

namespace {

constexpr RuleInfo RULES[] = {
    {Rule::unreadable_file, "TL001", "unreadable-file", Kind::error,
     "A registry or definition file cannot be opened or read."},
    {Rule::registry_code_shared, "TL101", "registry-code-shared", Kind::error,
     "Two facilities have the same code, so their error codes collide."},
    {Rule::registry_name_redefined, "TL102", "registry-name-redefined",
     Kind::error,
     "A registry name is defined again with another code; tarvex reads only "
     "the first."},
    {Rule::registry_name_repeated, "TL103", "registry-name-repeated",
     Kind::warning, "A registry name is defined again with the same code."},
    {Rule::registry_local_entry_unread, "TL104", "registry-local-entry-unread",
     Kind::warning,
     "A local registry entry is never read: the main registry defines the "
     "name."},
    {Rule::registry_code_not_a_number, "TL105", "registry-code-not-a-number",
     Kind::error,
     "A registry code is not a decimal number from -32768 to 32767."},
    {Rule::registry_code_minus_one, "TL106", "registry-code-minus-one",
     Kind::error,
     "A registry code reads as -1, which tarvex takes as not found."},
    {Rule::registry_entry_cut_short, "TL107", "registry-entry-cut-short",
     Kind::warning, "A '.define' entry is cut short by the end of the file."},
    {Rule::registry_comment_word, "TL108", "registry-comment-word", Kind::note,
     "A registry word looks like a comment, but is read like any other."},
    {Rule::no_facility, "TL201", "no-facility", Kind::error,
     "A definition file has no '.facility' directive."},
    {Rule::facility_without_names, "TL202", "facility-without-names",
     Kind::error, "A '.facility' directive lacks its long or short name."},
    {Rule::severity_before_facility, "TL203", "severity-before-facility",
     Kind::error, "A '.severity' directive comes before any '.facility'."},
    {Rule::code_line_before_severity, "TL204", "code-line-before-severity",
     Kind::error, "A code line comes before any '.severity' of its facility."},
    {Rule::too_many_codes, "TL205", "too-many-codes", Kind::error,
     "A facility has more error codes than a facility holds."},
    {Rule::facility_not_in_registry, "TL206", "facility-not-in-registry",
     Kind::error, "A facility's long name is not in the registry."},
    {Rule::empty_table, "TL301", "empty-table", Kind::error,
     "A facility has no code lines, so its table is an empty array."},
    {Rule::facility_code_outside_array, "TL302", "facility-code-outside-array",
     Kind::error,
     "A facility code is negative or not below the facility array's size."},
    {Rule::text_not_a_string, "TL303", "text-not-a-string", Kind::error,
     "A message text is neither string literals nor one identifier."},
    {Rule::missing_text, "TL304", "missing-text", Kind::error,
     "A code line has no message text."},
    {Rule::text_trigraph, "TL305", "text-trigraph", Kind::error,
     "A message text holds a trigraph, which -std=c99 replaces."},
    {Rule::long_name_breaks_string, "TL306", "long-name-breaks-string",
     Kind::error,
     "A long name holds a double quote, a backslash or a trigraph, which "
     "break the init routine's string literal."},
    {Rule::long_name_closes_comment, "TL307", "long-name-closes-comment",
     Kind::error,
     "A long name holds '*/', which closes the comment that names it."},
    {Rule::short_name_not_identifier, "TL308", "short-name-not-identifier",
     Kind::error, "A short name does not make C identifiers."},
    {Rule::error_name_not_identifier, "TL309", "error-name-not-identifier",
     Kind::error,
     "An error name does not make a C identifier with the short name."},
    {Rule::error_name_repeated, "TL310", "error-name-repeated", Kind::error,
     "An error name is defined twice in one facility."},
    {Rule::facility_in_two_files, "TL311", "facility-in-two-files", Kind::error,
     "Two files define the same facility."},
    {Rule::same_outputs, "TL312", "same-outputs", Kind::error,
     "Two files would write the same outputs."},
    {Rule::base_name_errors, "TL313", "base-name-errors", Kind::error,
     "A base name 'errors' makes a header that hides the run-time library's "
     "errors.h."},
    {Rule::overwrites_foreign_file, "TL401", "overwrites-foreign-file",
     Kind::warning, "tarvex would overwrite a file that it did not write."},
    {Rule::outputs_elsewhere, "TL402", "outputs-elsewhere", Kind::warning,
     "The base name is empty, so the outputs would be the hidden files .h "
     "and .c."},
    {Rule::conversions_mismatch, "TL403", "conversions-mismatch", Kind::warning,
     "A message text's printf conversions do not match its argument word."},
    {Rule::unknown_severity, "TL404", "unknown-severity", Kind::warning,
     "An unknown severity name is taken as SUCCESS."},
    {Rule::unknown_directive, "TL405", "unknown-directive", Kind::warning,
     "An unknown directive is ignored."},
    {Rule::argument_word_breaks_string, "TL406", "argument-word-breaks-string",
     Kind::warning, "An argument word holds a double quote or backslash."},
    {Rule::guard_not_identifier, "TL407", "guard-not-identifier", Kind::warning,
     "The include guard made from the file name is not a C identifier."},
    {Rule::second_facility, "TL408", "second-facility", Kind::error,
     "A second '.facility' directive in a file: the header opens a second "
     "include guard that nothing closes, and the source holds only the last "
     "facility's table."},
    {Rule::text_carriage_return, "TL314", "text-carriage-return", Kind::error,
     "A message text holds a carriage return inside a string literal."},
    {Rule::text_universal_name, "TL315", "text-universal-name", Kind::error,
     "A message text holds a universal character name that C99 refuses."},
    {Rule::baseline_facility_code_changed, "TL501",
     "baseline-facility-code-changed", Kind::error,
     "A facility's registry code differs from the baseline's, which changes "
     "every error code of it."},
    {Rule::baseline_prefix_changed, "TL502", "baseline-prefix-changed",
     Kind::error,
     "A facility's short name differs from the baseline's, which changes "
     "every macro name of it."},
    {Rule::baseline_code_moved, "TL503", "baseline-code-moved", Kind::error,
     "A macro name of the baseline has another code: a code line was "
     "inserted or removed above it."},
    {Rule::baseline_name_gone, "TL504", "baseline-name-gone", Kind::error,
     "A macro name of the baseline is defined no more."},
    {Rule::baseline_code_reused, "TL505", "baseline-code-reused", Kind::error,
     "A code of the baseline now belongs to a new name."},
    {Rule::baseline_args_changed, "TL506", "baseline-args-changed", Kind::error,
     "A code's argument word differs from the baseline's."},
    {Rule::baseline_facility_gone, "TL507", "baseline-facility-gone",
     Kind::error,
     "A facility of the baseline is defined in none of the files given "
     "(with --baseline-all)."},
    {Rule::baseline_severity_changed, "TL508", "baseline-severity-changed",
     Kind::warning, "A code's severity differs from the baseline's."},
    {Rule::baseline_conversions_changed, "TL509",
     "baseline-conversions-changed", Kind::warning,
     "A code's text has other printf conversions than the baseline's."},
    {Rule::baseline_unrelated, "TL510", "baseline-unrelated", Kind::error,
     "None of the baseline's facilities is defined in the files given "
     "(unless --baseline-partial)."},
    {Rule::code_reads_as_success, "TL409", "code-reads-as-success",
     Kind::warning,
     "An error's code is 0, which reads as success, and its severity is not "
     "SUCCESS."},
    {Rule::text_escape_refused, "TL316", "text-escape-refused", Kind::error,
     "A message text holds a hex escape without digits, or a hex or octal "
     "escape whose value does not fit a char, which compilers refuse."},
    {Rule::text_escape_unknown, "TL410", "text-escape-unknown", Kind::warning,
     "A message text holds an escape that C does not know."},
    {Rule::text_not_utf8, "TL411", "text-not-utf8", Kind::warning,
     "A message text holds bytes that are not UTF-8."},
    {Rule::name_defined_twice, "TL317", "name-defined-twice", Kind::error,
     "A name that the outputs of the files define is defined twice: a macro "
     "with another value, or a macro that replaces a function or table."},
    {Rule::name_defined_again_alike, "TL412", "name-defined-again-alike",
     Kind::warning,
     "A macro that the outputs define twice, with the same value."},
};

constexpr std::size_t RULE_COUNT = sizeof RULES / sizeof RULES[0];

// The table is indexed by the enum, so it must list each rule in its place.
constexpr bool in_enum_order() {
  for (std::size_t i = 0; i < RULE_COUNT; ++i)
    if (RULES[i].rule != static_cast<Rule>(i)) return false;
  return true;
}
static_assert(in_enum_order(), "rules out of enum order");
static_assert(RULE_COUNT ==
                  static_cast<std::size_t>(Rule::name_defined_again_alike) + 1,
              "a rule without its entry");

}  // namespace

std::size_t rule_count() { return RULE_COUNT; }

const RuleInfo& rule_info(Rule rule) {
  return RULES[static_cast<std::size_t>(rule)];
}
