// How a run ends: the trace, the one failure message, and the guards every
// run sets up first; the signals or console events, and the files they
// remove, are the platform's (platform.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "core.h"

namespace {

const char* oom_text = "out of memory\n";

// The names of code lines wait here for the text that ends their trace line,
// and go out with it in one write. A long run of names goes out whenever
// this fills. It is static, so that the out-of-memory path can still write
// it out without allocating.
char pending[8192];
std::size_t pending_used = 0;

// The trace of a quiet run, written out only by a failure.
bool quiet = false;
std::string quiet_trace;

void write_trace(const char* p, std::size_t n) {
  if (quiet)
    quiet_trace.append(p, n);
  else
    write_stderr(p, n);
}

void write_pending() {
  write_trace(pending, pending_used);
  pending_used = 0;
}

void write_quiet_trace() {
  write_stderr(quiet_trace.data(), quiet_trace.size());
  quiet_trace.clear();
  quiet = false;
}

bool fits_pending(std::size_t n) { return n <= sizeof pending - pending_used; }

void add_pending(std::string_view text) {
  text.copy(pending + pending_used, text.size());
  pending_used += text.size();
}

// Nothing may be allocated here; stderr's buffer exists by now, if any.
[[noreturn]] void out_of_memory() {
  block_events();
  (void)std::fflush(stderr);
  write_stderr(quiet_trace.data(), quiet_trace.size());
  write_stderr(pending, pending_used);
  write_stderr(oom_text, std::strlen(oom_text));
  remove_marked();
  exit_now(1);
}

}  // namespace

void start_run(const char* oom_message) {
  start_platform();
  oom_text = oom_message;
  std::set_new_handler(out_of_memory);
}

// Nothing is left to tell a failed write to standard error to.
void trace(const std::string& text) {
  if (fits_pending(text.size())) {
    add_pending(text);
  } else {
    write_pending();
    write_trace(text.data(), text.size());
  }
  write_pending();
}

void trace_name(std::string_view name) {
  if (!fits_pending(name.size() + 1)) write_pending();
  if (!fits_pending(name.size() + 1)) {
    write_trace(name.data(), name.size());
    write_trace(" ", 1);
    return;
  }
  add_pending(name);
  add_pending(" ");
}

void trace_only_on_failure() { quiet = true; }

// An output left empty or cut short would look up to date to a build tool,
// so what the failing cycle made goes; outputs of completed cycles stay.
void fatal(const std::string& msg) {
  if (quiet) {
    write_pending();
    write_quiet_trace();
  }
  trace(msg);
  SignalsHeld held;
  remove_marked();
  std::exit(1);
}
