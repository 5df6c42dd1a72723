// How a run ends on a terminating signal that comes while the signals are
// held.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "posix.h"
#include "core.h"

namespace {

void say(const char* text) {
  (void)!write(STDERR_FILENO, text, std::strlen(text));
}

// In the child of a death test: a file marked for removal, a SIGTERM raised
// inside the inner of two holds; the run goes on until the outer hold ends.
[[noreturn]] void signal_in_nested_hold(const char* marked) {
  start_run("out of memory\n");
  int fd = open(marked, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) std::exit(2);
  close(fd);
  {
    SignalsHeld outer;
    mark_for_removal(AT_FDCWD, marked);
    {
      SignalsHeld inner;
      (void)raise(SIGTERM);
      say("after the signal;");
    }
    say(" after the inner hold;");
  }
  say(" after the outer hold\n");
  std::exit(0);
}

TEST(SignalsHeld, ASignalWaitsForTheOutermostHold) {
  char dir_template[] = "/tmp/tarvex-held-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string marked = std::string(dir_template) + "/m.h";
  EXPECT_EXIT(signal_in_nested_hold(marked.c_str()),
              ::testing::KilledBySignal(SIGTERM),
              "^after the signal; after the inner hold;$");
  EXPECT_NE(access(marked.c_str(), F_OK), 0) << "the marked file is left";
  (void)unlink(marked.c_str());
  rmdir(dir_template);
}

}  // namespace
