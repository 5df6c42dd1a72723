// The POSIX platform layer: the links an output's name leads through, what
// opens to be read, reading a pipe, the room made for a file, and what an
// output says when it fails.
#include "posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "core.h"
#include "scratch.h"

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

// Made as mkdtemp() makes it, so that runs side by side each have their own.
class Scratch : public ScratchDir {
  std::string make_directory() override {
    char dir_template[] = "/tmp/tarvex-output-XXXXXX";
    return mkdtemp(dir_template) ? dir_template : "";
  }
};

// Each open that is refused says so, with the errno value of the call that
// refused it, and leaves nothing behind.
TEST_F(Scratch, AnOpenThatFailsSaysWhy) {
  write("file", "f");
  ASSERT_EQ(mkdir(at("dir").c_str(), 0755), 0);
  ASSERT_EQ(symlink("loop", at("loop").c_str()), 0);
  const struct {
    const char* what;
    std::string path;
    int err;
  } cases[] = {
      {"a missing directory", at("missing/m.h"), ENOENT},
      {"a path through a file", at("file/m.h"), ENOTDIR},
      {"a directory", at("dir"), EISDIR},
      {"a path ending in a separator", at("dir/"), EISDIR},
      {"a link to itself", at("loop"), ELOOP},
  };
  for (const auto& c : cases) {
    OutputFailure failed;
    failed.err = -1;
    EXPECT_EQ(Output::open(c.path, nullptr, failed), nullptr) << c.what;
    EXPECT_EQ(failed.step, OutputFailure::Step::kOpen) << c.what;
    EXPECT_EQ(failed.err, c.err) << c.what;
  }
  EXPECT_EQ(entries(), (std::vector<std::string>{"dir", "file", "loop"}));
}

// Room is made past the end of a file with zeros, by the system or by
// writing them, and the content before the end stays as it was; a file
// long enough already is left alone.
TEST_F(Scratch, RoomIsTakenWithZerosPastTheEnd) {
  write("f", "abc");
  int fd = open(at("f").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(allocate(fd, 150000));  // more than one piece of zeros
  EXPECT_TRUE(allocate(fd, 10));
  close(fd);
  EXPECT_EQ(read("f"), "abc" + std::string(149997, '\0'));
}

// Room that cannot be had says why in errno, as a write would: here the
// limit of a file's size, which the signal it raises would otherwise end
// the test with.
TEST_F(Scratch, RoomThatCannotBeHadSaysWhy) {
  write("f", "");
  int fd = open(at("f").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  void (*was)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  errno = 0;
  bool made = allocate(fd, 150000);
  int err = errno;
  setrlimit(RLIMIT_FSIZE, &old);
  (void)signal(SIGXFSZ, was);
  close(fd);
  EXPECT_FALSE(made);
  EXPECT_EQ(err, EFBIG);
}

// A full device takes nothing: the close says the output was not written,
// with the error of the write, however much was put before it.
TEST(Output, AWriteThatFailsIsKeptToTheClose) {
  OutputFailure failed;
  std::unique_ptr<Output> out = Output::open("/dev/full", nullptr, failed);
  ASSERT_NE(out, nullptr);
  EXPECT_FALSE(out->made_file());
  out->stream().put(std::string(200000, 'x'));
  out->stream().put("and more after the failure");
  EXPECT_FALSE(out->close(failed));
  EXPECT_EQ(failed.step, OutputFailure::Step::kWrite);
  EXPECT_EQ(failed.err, ENOSPC);
}

// Another file put in the output's place while the run wrote it is left
// alone, and the commit fails; the output let go takes its temporary with
// it.
TEST_F(Scratch, ASwapIsCaughtBeforeTheReplace) {
  write("m.h", "old\n");
  write("other.h", "other\n");
  OutputFailure failed;
  {
    std::unique_ptr<Output> out = Output::open(at("m.h"), nullptr, failed);
    ASSERT_NE(out, nullptr);
    out->stream().put("new\n");
    ASSERT_TRUE(out->close(failed));
    ASSERT_EQ(rename(at("other.h").c_str(), at("m.h").c_str()), 0);
    EXPECT_FALSE(out->commit(failed));
    EXPECT_EQ(failed.step, OutputFailure::Step::kWrite);
  }
  EXPECT_EQ(read("m.h"), "other\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"m.h"});
}

// What one output holds until its commit: nothing of it shows before, and
// one let go uncommitted leaves the old content and no temporary.
TEST_F(Scratch, NothingShowsBeforeTheCommit) {
  write("old.h", "old\n");
  for (const char* name : {"old.h", "new.h"}) {
    OutputFailure failed;
    std::unique_ptr<Output> out = Output::open(at(name), nullptr, failed);
    ASSERT_NE(out, nullptr) << name;
    EXPECT_EQ(out->made_file(), std::string(name) == "new.h");
    out->stream().put("new\n");
    ASSERT_TRUE(out->close(failed)) << name;
  }
  EXPECT_EQ(read("old.h"), "old\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"old.h"});
}

}  // namespace
