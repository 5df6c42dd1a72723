// The report as one SARIF 2.1.0 document, which CI systems read as code
// scanning results: every rule, then one result per diagnostic with its
// notes as related locations and a fingerprint that follows it from run to
// run.
#include "document.h"

namespace {

// Where the rules are documented; no web page holds them, the installed
// manual does.
constexpr char MANUAL_URI[] = "man:tarvex-lint(1)";
// Code scanning keeps the results of one category apart from the others'.
constexpr char AUTOMATION_ID[] = "tarvex-lint/";
constexpr char FINGERPRINT_KEY[] = "tarvexSubject/v1";
constexpr char ROOT[] = "%SRCROOT%";

class SarifWriter : public DiagnosticWriter {
 public:
  SarifWriter(std::FILE* strm, const RunOutcome& run)
      : doc_(strm, "SARIF document"), out_(doc_.text()), run_(run) {
    head();
  }

  void diagnostic(const std::string& path, const Diagnostic& d) override {
    const RuleInfo& rule = rule_info(d.rule);
    SourcePath source = source_path(path);
    out_ += results_ == 0 ? "\n" : ",\n";
    ++results_;
    out_ += "        {\"ruleId\": \"";
    out_ += rule.id;
    out_ += "\", \"ruleIndex\": " + std::to_string(static_cast<int>(d.rule));
    out_ += ", \"level\": \"";
    out_ += kind_name(effective_kind(d, run_));
    out_ += "\", \"message\": ";
    append_message(d.text);
    out_ += ", \"locations\": [{";
    append_location(source, d.at.line);
    out_ += "}]";
    if (!d.notes.empty()) append_related(d.notes);
    out_ += ", \"partialFingerprints\": {\"";
    out_ += FINGERPRINT_KEY;
    out_ += "\": \"" + fingerprints_.next(source, d) + "\"}}";
    doc_.flush(false);
  }

  void dropped(const std::string& path, std::size_t count) override {
    notifications_ += notifications_.empty() ? "\n" : ",\n";
    std::string text = std::to_string(count) +
                       " more diagnostics not shown; --all shows every one";
    std::swap(out_, notifications_);
    out_ += "            {\"level\": \"note\", \"message\": ";
    append_message(text);
    out_ += ", \"locations\": [{\"physicalLocation\": {";
    append_artifact(source_path(path));
    out_ += "}}]}";
    std::swap(out_, notifications_);
  }

  void finish() override {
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
    // Regions are whole lines so far; columns, once given, count
    // characters.
    out_ += "      \"columnKind\": \"unicodeCodePoints\",\n";
    out_ += "      \"results\": [";
  }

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
    if (source.relative) {
      out_ += ", \"uriBaseId\": \"";
      out_ += ROOT;
      out_ += '"';
    }
    out_ += '}';
  }

  // A region of a line alone is the whole line.
  void append_location(const SourcePath& source, LineNo line) {
    out_ += "\"physicalLocation\": {";
    append_artifact(source);
    out_ += ", \"region\": {\"startLine\": " + std::to_string(line) + "}}";
  }

  void append_related(const std::vector<Note>& notes) {
    out_ += ", \"relatedLocations\": [";
    for (std::size_t i = 0; i < notes.size(); ++i) {
      out_ += i == 0 ? "{" : ", {";
      out_ += "\"id\": " + std::to_string(i) + ", ";
      append_location(source_path(report.path(notes[i].at.file)),
                      notes[i].at.line);
      out_ += ", \"message\": ";
      append_message(notes[i].text);
      out_ += '}';
    }
    out_ += ']';
  }

  DocumentOut doc_;
  std::string& out_;
  RunOutcome run_;
  Fingerprints fingerprints_;
  std::string notifications_;
  std::size_t results_ = 0;
};

}  // namespace

std::unique_ptr<DiagnosticWriter> sarif_writer(std::FILE* strm,
                                               const RunOutcome& run) {
  return std::make_unique<SarifWriter>(strm, run);
}
