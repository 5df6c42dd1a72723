// tarvex-lint --lsp: the linter as a Language Server Protocol server on
// standard input and output.
#ifndef TARVEX_LINT_LSP_H
#define TARVEX_LINT_LSP_H

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "baseline.h"
#include "lint.h"

// The largest message the server reads; a larger one is skipped and
// answered with an error.
constexpr std::size_t LSP_FRAME_LIMIT = std::size_t{64} << 20;

// What the options of a project's settings file say of how to check it.
struct ProjectOptions {
  LintSettings lint;
  std::optional<std::string> baseline;
  BaselineScope scope = BaselineScope::kSome;
};
// Reads the options, as the command line does; false with `problem` when
// they are wrong.
using ReadProjectOptions =
    std::function<bool(const std::vector<std::string>& words,
                       ProjectOptions& out, std::string& problem)>;

// Serves one client until it exits or goes away; the exit status.
int serve_lsp(const ReadProjectOptions& read_options);

#endif  // TARVEX_LINT_LSP_H
