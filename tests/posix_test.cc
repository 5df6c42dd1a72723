// The POSIX platform layer: the links an output's name leads through, what
// opens to be read, and reading a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarvex.h"

namespace {

// Links in a directory of their own: relative ones are read from the
// link's directory, absolute ones as they are, and a chain that never ends
// stops where the kernel would give up.
TEST(FinalTarget, FollowsEveryLinkOfAChain) {
  char dir_template[] = "/tmp/tarvex-final-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string d = dir_template;
  const std::string long_name(300, 'n');
  ASSERT_EQ(mkdir((d + "/sub").c_str(), 0755), 0);
  const std::vector<std::pair<std::string, std::string>> links = {
      {"rel", "plain"},      {"chain", "rel"},        {"sub/up", "../plain"},
      {"abs", "/nowhere/x"}, {"dangling", "missing"}, {"long", long_name},
      {"loop", "loop"},      {"into", "sub/up"},
  };
  for (const auto& link : links)
    ASSERT_EQ(symlink(link.second.c_str(), (d + "/" + link.first).c_str()), 0)
        << link.first;
  const std::pair<std::string, std::string> cases[] = {
      {d + "/plain", d + "/plain"},       {d + "/rel", d + "/plain"},
      {d + "/chain", d + "/plain"},       {d + "/sub/up", d + "/sub/../plain"},
      {d + "/into", d + "/sub/../plain"}, {d + "/abs", "/nowhere/x"},
      {d + "/dangling", d + "/missing"},  {d + "/long", d + "/" + long_name},
      {d + "/loop", d + "/loop"},
  };
  for (const auto& c : cases) EXPECT_EQ(final_target(c.first), c.second);
  for (const auto& link : links) unlink((d + "/" + link.first).c_str());
  rmdir((d + "/sub").c_str());
  rmdir(d.c_str());
}

struct OpenCase {
  const char* what;
  const char* path;
  int err;
};

TEST(OpenReadable, ADirectoryIsNoReadableFile) {
  const OpenCase cases[] = {
      {"a file", "/dev/null", 0},
      {"a directory", "/", EISDIR},
      {"a missing file", "/nonexistent/x.err", ENOENT},
      {"a path through a file", "/dev/null/x.err", ENOTDIR},
  };
  for (const OpenCase& c : cases) {
    int err = -1;
    InStream strm = open_readable(c.path, err);
    EXPECT_EQ(err, c.err) << c.what;
    EXPECT_EQ(strm != nullptr, c.err == 0) << c.what;
  }
}

// A pipe has no size to read by: its text comes in pieces of growing size.
// The pipe is made large enough to hold all of it, so that it is written
// before it is read.
TEST(ReadWhole, ReadsAPipeBeyondOnePiece) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string data(300000, 'p');
  data[70000] = 'q';
  ASSERT_GE(fcntl(fds[1], F_SETPIPE_SZ, 1 << 20), 300000);
  ASSERT_EQ(write(fds[1], data.data(), data.size()),
            static_cast<ssize_t>(data.size()));
  close(fds[1]);
  InStream strm(fdopen(fds[0], "r"));
  ASSERT_NE(strm, nullptr);
  std::string text;
  EXPECT_TRUE(read_whole(strm.get(), text));
  EXPECT_EQ(text, data);
}

}  // namespace
