// The report as one SARIF 2.1.0 document, which CI systems read as code
// scanning results: every rule, then one result per diagnostic with its
// notes as related locations.
#include <cctype>
#include <cerrno>
#include <cstring>

#include "lint.h"

namespace {

// Builds the SARIF document as text in a buffer that goes to the stream when it reaches 64 KiB and
// at the end. Calls follow the order of the document: the constructor writes the tool with its
// rules and leaves the results array open, each diagnostic adds one result, and finish closes what
// is open. Notices of dropped diagnostics belong after the results, so they are gathered apart
// until finish. Paths and message texts go through append_json_string, which escapes them for
// JSON.
constexpr std::size_t FLUSH_SIZE = 65536;

// A path as a URI reference: relative paths stay relative; an absolute one
// becomes a file URI. Every byte that a URI path cannot hold as it is, is
// percent-encoded (so a ':' cannot pass for a scheme).
std::string path_uri(const std::string& path) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string uri = path.rfind('/', 0) == 0 ? "file://" : "";
  for (char ch : path) {
    auto c = static_cast<unsigned char>(ch);
    bool plain = (c < 0x80 && std::isalnum(c) != 0) ||
                 (ch != '\0' && std::strchr("/-._~", ch) != nullptr);
    if (plain)
      uri += ch;
    else
      uri += {'%', HEX[c >> 4], HEX[c & 0xF]};
  }
  return uri;
}

class SarifWriter : public DiagnosticWriter {
 public:
  explicit SarifWriter(std::FILE* strm) : strm_(strm) { head(); }

  void diagnostic(const std::string& path, const Diagnostic& d) override {
    const RuleInfo& rule = rule_info(d.rule);
    out_ += results_ == 0 ? "\n" : ",\n";
    ++results_;
    out_ += "        {\"ruleId\": \"";
    out_ += rule.id;
    // The enum value is also the rule's position in the array that head wrote, since head goes
    // through the rules in enum order.
    out_ += "\", \"ruleIndex\": " + std::to_string(static_cast<int>(d.rule));
    out_ += ", \"level\": \"";
    out_ += kind_name(rule.kind);
    out_ += "\", \"message\": ";
    append_message(d.text);
    out_ += ", \"locations\": [{";
    append_location(path, d.at.line);
    out_ += "}]";
    if (!d.notes.empty()) append_related(d.notes);
    out_ += "}";
    if (out_.size() >= FLUSH_SIZE) flush();
  }

  void dropped(const std::string& path, std::size_t count) override {
    notifications_ += notifications_.empty() ? "\n" : ",\n";
    std::string text = std::to_string(count) +
                       " more diagnostics not shown; --all shows every one";
    // append_message writes to out_, so the two buffers change places while the notification is
    // built and change back after it. No flush may come between the swaps, or the notifications
    // would land among the results.
    std::swap(out_, notifications_);
    out_ += "            {\"level\": \"note\", \"message\": ";
    append_message(text);
    out_ += ", \"locations\": [{\"physicalLocation\": {\"artifactLocation\": ";
    out_ += "{\"uri\": ";
    append_json_string(out_, path_uri(path));
    out_ += "}}}]}";
    std::swap(out_, notifications_);
  }

  void finish() override {
    out_ += results_ == 0 ? "],\n" : "\n      ],\n";
    out_ += "      \"invocations\": [\n";
    out_ += "        {\"executionSuccessful\": true";
    if (!notifications_.empty())
      out_ += ", \"toolExecutionNotifications\": [" + notifications_ +
              "\n          ]";
    out_ += "}\n      ]\n    }\n  ]\n}\n";
    flush();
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
        "          \"rules\": [";
    for (std::size_t i = 0; i < rule_count(); ++i) {
      const RuleInfo& rule = rule_info(static_cast<Rule>(i));
      out_ += i == 0 ? "\n" : ",\n";
      out_ += "            {\"id\": \"";
      out_ += rule.id;
      out_ += "\", \"name\": \"";
      out_ += rule.name;
      out_ += "\", \"shortDescription\": ";
      append_message(rule.summary);
      out_ += ", \"defaultConfiguration\": {\"level\": \"";
      out_ += kind_name(rule.kind);
      out_ += "\"}}";
    }
    out_ +=
        "\n          ]\n"
        "        }\n"
        "      },\n"
        "      \"results\": [";
  }

  void append_message(std::string_view text) {
    out_ += "{\"text\": ";
    append_json_string(out_, text);
    out_ += '}';
  }

  // Adds the member without braces around it, so that append_related can put an id and a message
  // into the same object.
  void append_location(const std::string& path, LineNo line) {
    out_ += "\"physicalLocation\": {\"artifactLocation\": {\"uri\": ";
    append_json_string(out_, path_uri(path));
    out_ += "}, \"region\": {\"startLine\": " + std::to_string(line) + "}}";
  }

  void append_related(const std::vector<Note>& notes) {
    out_ += ", \"relatedLocations\": [";
    for (std::size_t i = 0; i < notes.size(); ++i) {
      out_ += i == 0 ? "{" : ", {";
      out_ += "\"id\": " + std::to_string(i) + ", ";
      // A note can point into another file than its diagnostic does, so the path is looked up from
      // the note's own file index.
      append_location(report.path(notes[i].at.file), notes[i].at.line);
      out_ += ", \"message\": ";
      append_message(notes[i].text);
      out_ += '}';
    }
    out_ += ']';
  }

  void flush() {
    if (std::fwrite(out_.data(), 1, out_.size(), strm_) != out_.size())
      failed_ = true;
    out_.clear();
    // After a failed write fflush is not called, so that errno still tells why the write failed.
    // Otherwise it brings out errors that the stream's own buffering would hold back.
    if (failed_ || std::fflush(strm_) != 0)
      fatal(std::string("tarvex-lint: cannot write the SARIF document: ") +
            std::strerror(errno) + "\n");
  }

  std::FILE* strm_;
  std::string out_;
  std::string notifications_;
  std::size_t results_ = 0;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<DiagnosticWriter> sarif_writer(std::FILE* strm) {
  return std::make_unique<SarifWriter>(strm);
}
