// The report as one SARIF 2.1.0 document, which CI systems read as code
// scanning results: every rule, then one result per diagnostic with its
// notes as related locations and a fingerprint that follows it from run to
// run.
#include <map>

#include "document.h"
#include "core.h"

namespace {

// Where the rules are documented; no web page holds them, the installed
// manual does.
constexpr char MANUAL_URI[] = "man:tarvex-lint(1)";
// Code scanning keeps the results of one category apart from the others'.
constexpr char AUTOMATION_ID[] = "tarvex-lint/";
constexpr char FINGERPRINT_KEY[] = "tarvexSubject/v1";
// Used both as the key in originalUriBaseIds and as each uriBaseId; the two must be the same for
// relative paths to resolve.
constexpr char ROOT[] = "%SRCROOT%";

// SARIF counts columns in characters, the linter in bytes: each line is
// read again from its file to count them, each valid UTF-8 sequence as
// one, and every other byte as one, as a reader shows it as U+FFFD.
class CodePointColumns {
 public:
  // Turns a 1-based byte column into a 1-based character column by stepping over the column - 1
  // bytes before it. In "é x" the x is at byte column 4: é and the blank are two steps, so the
  // result is 3.
  std::uint32_t of(int file, LineNo line, std::uint32_t column) {
    const Lines& lines = lines_of(file);
    // Column 0 and lines the table does not have come back unchanged, which also keeps the index
    // below in range.
    if (column == 0 || line == 0 || line > lines.starts.size()) return column;
    std::string_view text = lines.text;
    std::size_t start = lines.starts[line - 1];
    std::size_t end = std::min(text.size(), start + column - 1);
    std::uint32_t counted = 1;
    for (std::size_t i = start; i < end; ++counted)
      i += std::max<std::size_t>(utf8_sequence(text, i), 1);
    return counted;
  }

 private:
  // `starts[k]` is the offset of line k + 1: "ab\ncd" gives 0 and 3.
  struct Lines {
    std::string text;
    std::vector<std::size_t> starts;
  };
  // Each file is read once and kept, as every region with columns asks twice. It is opened
  // directly, not through read_file, so that a failure adds no diagnostic to the report being
  // printed. Map elements stay in place, so the reference outlasts later insertions.
  const Lines& lines_of(int file) {
    auto [it, fresh] = files_.try_emplace(file);
    if (!fresh) return it->second;
    int err = 0;
    InStream in = open_readable(report.path(file), err);
    Lines& lines = it->second;
    if (!in || !read_whole(in.get(), lines.text)) lines.text.clear();
    lines.starts.push_back(0);
    for (std::size_t i = 0; i < lines.text.size(); ++i)
      if (lines.text[i] == '\n') lines.starts.push_back(i + 1);
    return lines;
  }
  std::map<int, Lines> files_;
};

// Writes the document front to back: the constructor writes all up to the open results array, each
// `diagnostic` adds one element, and `finish` closes the array and everything around it. `finish`
// must therefore come once, after all other calls.
class SarifWriter : public DiagnosticWriter {
 public:
  SarifWriter(std::FILE* strm, const RunOutcome& run)
      : doc_(strm, "SARIF document"), out_(doc_.text()), run_(run) {
    head();
  }

  void diagnostic(const std::string& path, const Diagnostic& d) override {
    const RuleInfo& rule = rule_info(d.rule);
    SourcePath source = source_path(path);
    // The separator goes before each result, so none is left hanging after the last.
    out_ += results_ == 0 ? "\n" : ",\n";
    ++results_;
    out_ += "        {\"ruleId\": \"";
    out_ += rule.id;
    // The enum value can serve as the index because `head` writes the rules in that same order.
    out_ += "\", \"ruleIndex\": " + std::to_string(static_cast<int>(d.rule));
    out_ += ", \"level\": \"";
    out_ += kind_name(effective_kind(d, run_));
    out_ += "\", \"message\": ";
    append_message(d.text);
    out_ += ", \"locations\": [{";
    append_location(source, d.at);
    out_ += "}]";
    if (!d.notes.empty()) append_related(d.notes);
    if (d.fix) append_fix(source, *d.fix);
    out_ += ", \"partialFingerprints\": {\"";
    out_ += FINGERPRINT_KEY;
    out_ += "\": \"" + fingerprints_.next(source, d) + "\"}}";
    doc_.flush(false);
  }

  // Notifications belong to the invocation, which follows the results, so they are collected here
  // until `finish` writes them.
  void dropped(const std::string& path, std::size_t count) override {
    notifications_ += notifications_.empty() ? "\n" : ",\n";
    std::string text = std::to_string(count) +
                       " more diagnostics not shown; --all shows every one";
    // The append functions write only to `out_`. Swapping the contents makes them build the
    // notification instead; the second swap puts the document text back, and nothing may flush in
    // between.
    std::swap(out_, notifications_);
    out_ += "            {\"level\": \"note\", \"message\": ";
    append_message(text);
    out_ += ", \"locations\": [{\"physicalLocation\": {";
    append_artifact(source_path(path));
    out_ += "}}]}";
    std::swap(out_, notifications_);
  }

  void finish() override {
    // With no results the array closes on the same line as "[]".
    out_ += results_ == 0 ? "],\n" : "\n      ],\n";
    out_ += "      \"invocations\": [\n";
    out_ += "        {\"executionSuccessful\": true, \"exitCode\": ";
    out_ += std::to_string(run_.status);
    if (!notifications_.empty())
      out_ += ", \"toolExecutionNotifications\": [" + notifications_ +
              "\n          ]";
    out_ += "}\n      ]\n    }\n  ]\n}\n";
    doc_.flush(true);
  }

 private:
  void head() {
    out_ +=
        "{\n"
        "  \"$schema\": \"https://docs.oasis-open.org/sarif/sarif/v2.1.0/"
        "errata01/os/schemas/sarif-schema-2.1.0.json\",\n"
        "  \"version\": \"2.1.0\",\n"
        "  \"runs\": [\n"
        "    {\n"
        "      \"tool\": {\n"
        "        \"driver\": {\n"
        "          \"name\": \"tarvex-lint\",\n"
        "          \"version\": \"" TARVEX_VERSION
        "\",\n"
        "          \"semanticVersion\": \"" TARVEX_VERSION
        "\",\n"
        "          \"informationUri\": \"";
    out_ += MANUAL_URI;
    out_ += "\",\n          \"rules\": [";
    for (std::size_t i = 0; i < rule_count(); ++i) {
      out_ += i == 0 ? "\n" : ",\n";
      append_rule(rule_info(static_cast<Rule>(i)));
    }
    out_ +=
        "\n          ]\n"
        "        }\n"
        "      },\n";
    append_root();
    out_ += "      \"automationDetails\": {\"id\": \"";
    out_ += AUTOMATION_ID;
    out_ += "\"},\n";
    out_ += "      \"columnKind\": \"unicodeCodePoints\",\n";
    out_ += "      \"results\": [";
  }

  // The id and name are written without escaping, so they must hold no quotes, backslashes or
  // control characters. The summary goes through append_message and may.
  void append_rule(const RuleInfo& rule) {
    out_ += "            {\"id\": \"";
    out_ += rule.id;
    out_ += "\", \"name\": \"";
    out_ += rule.name;
    out_ += "\", \"shortDescription\": ";
    append_message(rule.summary);
    out_ += ", \"fullDescription\": ";
    append_message(rule.summary);
    out_ += ", \"help\": ";
    append_message(std::string(rule.id) + " " + rule.name + ": " +
                   rule.summary + " See tarvex-lint(1), section RULES.");
    out_ += ", \"helpUri\": \"";
    out_ += MANUAL_URI;
    out_ += "\", \"defaultConfiguration\": {\"level\": \"";
    out_ += kind_name(rule.kind);
    out_ += "\"}}";
  }

  // Relative paths are relative to the directory tarvex-lint ran in, which
  // the reader knows as the root of its checkout. Its absolute path is not
  // written, so that the document is the same in every checkout.
  void append_root() {
    out_ += "      \"originalUriBaseIds\": {\"";
    out_ += ROOT;
    out_ += "\": {\"description\": ";
    append_message("the directory tarvex-lint ran in");
    out_ += "}},\n";
  }

  void append_message(std::string_view text) {
    out_ += "{\"text\": ";
    append_json_string(out_, text);
    out_ += '}';
  }

  void append_artifact(const SourcePath& source) {
    out_ += "\"artifactLocation\": {\"uri\": ";
    append_json_string(out_, path_uri(source));
    // Only a relative URI gets a base; any other has to stand by itself.
    if (source.relative) {
      out_ += ", \"uriBaseId\": \"";
      out_ += ROOT;
      out_ += '"';
    }
    out_ += '}';
  }

  // A region of a line alone is the whole line.
  void append_region(const Place& at) {
    out_ += "{\"startLine\": " + std::to_string(at.line);
    if (at.column != 0) {
      out_ += ", \"startColumn\": " +
              std::to_string(columns_.of(at.file, at.line, at.column));
      // The end column is one past the last character, as SARIF has it, so end_column needs only
      // converting. For é after an x, bytes 2 to 4 become columns 2 to 3.
      out_ += ", \"endColumn\": " +
              std::to_string(columns_.of(at.file, at.line, at.end_column));
    }
    out_ += '}';
  }

  // Writes members without the braces around them, so that a related location can put its id and
  // message in the same object.
  void append_location(const SourcePath& source, const Place& at) {
    out_ += "\"physicalLocation\": {";
    append_artifact(source);
    out_ += ", \"region\": ";
    append_region(at);
    out_ += '}';
  }

  // The path comes from the diagnostic but the columns from `fix.at.file`, so a fix must lie in
  // the file of its diagnostic.
  void append_fix(const SourcePath& source, const Fix& fix) {
    out_ += ", \"fixes\": [{\"description\": ";
    append_message("write " + in_quotes(fix.replacement));
    out_ += ", \"artifactChanges\": [{";
    append_artifact(source);
    out_ += ", \"replacements\": [{\"deletedRegion\": ";
    append_region(fix.at);
    out_ += ", \"insertedContent\": {\"text\": ";
    append_json_string(out_, fix.replacement);
    out_ += "}}]}]}]";
  }

  void append_related(const std::vector<Note>& notes) {
    out_ += ", \"relatedLocations\": [";
    for (std::size_t i = 0; i < notes.size(); ++i) {
      out_ += i == 0 ? "{" : ", {";
      out_ += "\"id\": " + std::to_string(i) + ", ";
      // A note may point into another file than its diagnostic, so its path is looked up anew.
      append_location(source_path(report.path(notes[i].at.file)),
                      notes[i].at);
      out_ += ", \"message\": ";
      append_message(notes[i].text);
      out_ += '}';
    }
    out_ += ']';
  }

  DocumentOut doc_;
  // Refers to the text inside `doc_`, which must stay declared first: members are initialized in
  // order of declaration.
  std::string& out_;
  // A copy made at construction, so the exit status must be settled before the writer is created.
  RunOutcome run_;
  Fingerprints fingerprints_;
  CodePointColumns columns_;
  std::string notifications_;
  std::size_t results_ = 0;
};

}  // namespace

std::unique_ptr<DiagnosticWriter> sarif_writer(std::FILE* strm,
                                               const RunOutcome& run) {
  return std::make_unique<SarifWriter>(strm, run);
}
