// How a run ends: the trace, the one failure message, the files a failure or
// a terminating signal removes, and the guards every run sets up first.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "tarvex.h"

namespace {

const int kTerminating[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Read by the signal handler, so only changed while the signals are held.
struct Marked {
  int dir;
  const char* name;
};
volatile Marked marked[2] = {{-1, nullptr}, {-1, nullptr}};

const char* oom_text = "out of memory\n";

// Standard error is written with plain writes, each trace line in one: a
// stream's buffer would cost more per piece than the piece itself.
void write_stderr(const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t done = write(STDERR_FILENO, p, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    p += done;
    n -= static_cast<std::size_t>(done);
  }
}

// The names of code lines wait here for the text that ends their trace line,
// and go out with it in one write. A long run of names goes out whenever
// this fills. It is static, so that the out-of-memory path can still write
// it out without allocating.
char pending[8192];
std::size_t pending_used = 0;

// The trace of a quiet run, written out only by a failure.
bool holding = false;
std::string held;

void write_trace(const char* p, std::size_t n) {
  if (holding)
    held.append(p, n);
  else
    write_stderr(p, n);
}

void write_pending() {
  write_trace(pending, pending_used);
  pending_used = 0;
}

void write_held() {
  write_stderr(held.data(), held.size());
  held.clear();
  holding = false;
}

bool fits_pending(std::size_t n) { return n <= sizeof pending - pending_used; }

void add_pending(std::string_view text) {
  text.copy(pending + pending_used, text.size());
  pending_used += text.size();
}

sigset_t terminating_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kTerminating) sigaddset(&set, sig);
  return set;
}

// Async-signal-safe: the paths were prepared before their files existed.
void remove_marked() {
  for (volatile Marked& m : marked)
    if (m.name) (void)unlinkat(m.dir, m.name, 0);
}

// Holds nest (a commit holds the signals while it marks and unmarks its
// temporary); the count is the handler's to read.
volatile sig_atomic_t holds = 0;
// A signal that came while held, to be acted on when the hold ends.
volatile sig_atomic_t held_signal = 0;

// The build tool is to see the signal it sent, so the default action ends
// the process once the files are gone. Async-signal-safe.
void end_by_signal(int sig) {
  remove_marked();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  (void)sigaction(sig, &dfl, nullptr);
  sigset_t self;
  sigemptyset(&self);
  sigaddset(&self, sig);
  (void)sigprocmask(SIG_UNBLOCK, &self, nullptr);
  (void)raise(sig);
}

// While held, the signal is only noted: the hold itself costs no system
// call, where a change of the signal mask would cost two.
extern "C" void on_terminating(int sig) {
  if (holds > 0) {
    held_signal = sig;
    return;
  }
  end_by_signal(sig);
}

// Nothing may be allocated here; stderr's buffer exists by now, if any.
[[noreturn]] void out_of_memory() {
  sigset_t set = terminating_set();
  (void)sigprocmask(SIG_BLOCK, &set, nullptr);
  (void)std::fflush(stderr);
  write_stderr(held.data(), held.size());
  write_stderr(pending, pending_used);
  write_stderr(oom_text, std::strlen(oom_text));
  remove_marked();
  _exit(1);
}

// With a descriptor of 0 to 2 closed, the next file opened would take its
// number, and the trace would go into an output.
void open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (open("/dev/null", O_RDWR) != fd) _exit(1);
  }
}

// A signal ignored at the start stays ignored, as nohup and background jobs
// of a shell expect.
void catch_terminating() {
  struct sigaction act {};
  act.sa_handler = on_terminating;
  act.sa_mask = terminating_set();
  for (int sig : kTerminating) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
      (void)sigaction(sig, &act, nullptr);
  }
}

}  // namespace

void start_run(const char* oom_message) {
  open_standard_descriptors();
  (void)signal(SIGPIPE, SIG_IGN);
  (void)signal(SIGXFSZ, SIG_IGN);
  catch_terminating();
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

void hold_trace() { holding = true; }

// An output left empty or cut short would look up to date to a build tool,
// so what the failing cycle made goes; outputs of completed cycles stay.
void fatal(const std::string& msg) {
  if (holding) {
    write_pending();
    write_held();
  }
  trace(msg);
  SignalsHeld held;
  remove_marked();
  std::exit(1);
}

void mark_for_removal(int dir, const char* name) {
  SignalsHeld held;
  for (volatile Marked& m : marked) {
    if (m.name) continue;
    m.dir = dir;
    m.name = name;
    return;
  }
}

void unmark_for_removal(int dir, const char* name) {
  SignalsHeld held;
  for (volatile Marked& m : marked)
    if (m.dir == dir && m.name == name) m.name = nullptr;
}

// The handler sees the count change before anything the hold guards, and
// what the hold guarded done before the count falls back to zero.
SignalsHeld::SignalsHeld() {
  holds = holds + 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

SignalsHeld::~SignalsHeld() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  holds = holds - 1;
  if (holds > 0) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (int sig = held_signal) end_by_signal(sig);
}
