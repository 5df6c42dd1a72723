// What the writers of the report as one document share (SARIF, GitLab's
// Code Quality): where a file is as code scanning names it, the fingerprint
// of a diagnostic, and the writing out.
#ifndef TARVEX_LINT_DOCUMENT_H
#define TARVEX_LINT_DOCUMENT_H

#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "lint.h"

// What the writers of a whole document say of the run besides the
// diagnostics.
struct RunOutcome {
  bool werror = false;  // a warning then counts as an error
  int status = 0;       // the exit status
};
// One SARIF 2.1.0 document.
std::unique_ptr<DiagnosticWriter> sarif_writer(std::FILE* strm,
                                               const RunOutcome& run);
// One GitLab Code Quality report (CodeClimate's JSON issues).
std::unique_ptr<DiagnosticWriter> codequality_writer(std::FILE* strm,
                                                     const RunOutcome& run);

// A file of the report as code scanning names it: relative to the working
// directory, which stands for the root of the checkout, with '/' between
// its parts; or absolute where it lies outside.
struct SourcePath {
  std::string path;
  bool relative;
};
SourcePath source_path(const std::string& path);
// `path` as a URI reference: every byte a URI path cannot hold as it is
// percent-encoded; an absolute path as a file URI.
std::string path_uri(const SourcePath& path);
// How grave the diagnostic is as the run counts it.
Kind effective_kind(const Diagnostic& d, const RunOutcome& run);

// The fingerprints of a report's diagnostics, given in the order written:
// a hash of the rule, the relative path, the subject and how many of the
// same three came before, so that a finding keeps its fingerprint when
// lines move or the message is reworded.
class Fingerprints {
 public:
  std::string next(const SourcePath& path, const Diagnostic& d);
  // For what is not a diagnostic of a rule, such as the count of those left
  // out: `what` in place of the rule.
  std::string next(const SourcePath& path, std::string_view what,
                   std::string_view subject);

 private:
  std::map<std::string, std::size_t> seen_;
};

// Writes a document out in pieces, and ends the run saying `what` could
// not be written when a piece fails.
class DocumentOut {
 public:
  DocumentOut(std::FILE* strm, const char* what) : strm_(strm), what_(what) {}
  std::string& text() { return out_; }
  // Writes out what is held once it is large; `all`: whatever its size.
  void flush(bool all);

 private:
  std::FILE* strm_;
  const char* what_;
  std::string out_;
  bool failed_ = false;
};

#endif  // TARVEX_LINT_DOCUMENT_H
