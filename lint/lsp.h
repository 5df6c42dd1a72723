// tarvex-lint --lsp: the linter as a Language Server Protocol server on
// standard input and output.
#ifndef TARVEX_LINT_LSP_H
#define TARVEX_LINT_LSP_H

#include <cstddef>

// The largest message the server reads; a larger one is skipped and
// answered with an error.
constexpr std::size_t LSP_FRAME_LIMIT = std::size_t{64} << 20;

// Serves one client until it exits or goes away; the exit status.
int serve_lsp();

#endif  // TARVEX_LINT_LSP_H
