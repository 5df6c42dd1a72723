// The report as GitLab's Code Quality report: CodeClimate's JSON issues,
// one per diagnostic, with the fingerprint SARIF gives it, so that a merge
// request shows what it adds and what it fixes.
#include "document.h"

namespace {

const char* severity(Kind kind) {
  switch (kind) {
    case Kind::kError:
      return "major";
    case Kind::kWarning:
      return "minor";
    case Kind::kNote:
      break;
  }
  return "info";
}

// Where diagnostics of a file were left out, an issue of its own says how
// many, as the text does; it has no rule.
constexpr char LEFT_OUT[] = "diagnostics-left-out";

class CodeQualityWriter : public DiagnosticWriter {
 public:
  CodeQualityWriter(std::FILE* strm, const RunOutcome& run)
      : doc_(strm, "Code Quality report"), out_(doc_.text()), run_(run) {
    out_ += '[';
  }

  void diagnostic(const std::string& path, const Diagnostic& d) override {
    SourcePath source = source_path(path);
    issue(d.text, rule_info(d.rule).id, fingerprints_.next(source, d),
          effective_kind(d, run_), source, d.at.line);
    doc_.flush(false);
  }

  void dropped(const std::string& path, std::size_t count) override {
    SourcePath source = source_path(path);
    issue(std::to_string(count) +
              " more diagnostics not shown; --all shows every one",
          LEFT_OUT, fingerprints_.next(source, LEFT_OUT, ""), Kind::kNote,
          source, 1);
  }

  void finish() override {
    out_ += issues_ == 0 ? "]\n" : "\n]\n";
    doc_.flush(true);
  }

 private:
  void issue(std::string_view text, std::string_view check,
             const std::string& fingerprint, Kind kind,
             const SourcePath& source, LineNo line) {
    out_ += issues_ == 0 ? "\n" : ",\n";
    ++issues_;
    out_ += "  {\"type\": \"issue\", \"description\": ";
    append_json_string(out_, text);
    out_ += ", \"check_name\": ";
    append_json_string(out_, check);
    out_ += ", \"fingerprint\": \"" + fingerprint + "\", \"severity\": \"";
    out_ += severity(kind);
    out_ += "\", \"location\": {\"path\": ";
    append_json_string(out_, source.path);
    out_ += ", \"lines\": {\"begin\": " + std::to_string(line) + "}}}";
  }

  DocumentOut doc_;
  std::string& out_;
  RunOutcome run_;
  Fingerprints fingerprints_;
  std::size_t issues_ = 0;
};

}  // namespace

std::unique_ptr<DiagnosticWriter> codequality_writer(std::FILE* strm,
                                                     const RunOutcome& run) {
  return std::make_unique<CodeQualityWriter>(strm, run);
}
