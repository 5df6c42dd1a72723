// The Windows platform layer: its paths, reading as bytes, and the outputs
// replaced whole while another process holds them open, and what a step
// that fails says and leaves.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core.h"
#include "scratch.h"

namespace {

struct PartCase {
  const char* path;
  std::size_t root;
  const char* dir;
  const char* name;
};

TEST(WindowsPaths, DrivesSharesAndBothSeparators) {
  const PartCase cases[] = {
      {"m.h", 0, "", "m.h"},
      {"out\\m.h", 0, "out", "m.h"},
      {"a/b\\m.h", 0, "a/b", "m.h"},
      {"\\m.h", 1, "\\", "m.h"},
      {"C:m.h", 2, "C:", "m.h"},
      {"C:\\m.h", 3, "C:\\", "m.h"},
      {"c:/out/m.h", 3, "c:/out", "m.h"},
      {"\\\\srv\\share\\m.h", 12, "\\\\srv\\share\\", "m.h"},
      {"\\\\srv\\share\\d\\m.h", 12, "\\\\srv\\share\\d", "m.h"},
  };
  for (const PartCase& c : cases) {
    EXPECT_EQ(root_size(c.path), c.root) << c.path;
    EXPECT_EQ(dir_part(c.path), c.dir) << c.path;
    EXPECT_EQ(name_part(c.path), c.name) << c.path;
  }
}

TEST(WindowsPaths, OutputDirectoryTakesTheLastComponent) {
  const std::pair<const char*, const char*> cases[] = {
      {"errors.v2\\io.err", "out\\"},
      {"C:\\src\\io", "out"},
      {"D:io", "out"},
  };
  for (const auto& c : cases) {
    FileNames n = file_names(c.first, c.second);
    EXPECT_EQ(n.basename, "io") << c.first;
    EXPECT_EQ(n.hfile, std::string(c.second) +
                           (std::string(c.second).back() == '\\' ? "" : "/") +
                           "io.h")
        << c.first;
  }
  EXPECT_EQ(file_names("io", "C:").hfile, "C:io.h");
}

class Scratch : public ScratchDir {
 protected:
  // Named after the test alone, so that what a failed run leaves is found.
  std::string make_directory() override {
    char base[MAX_PATH];
    if (GetTempPathA(MAX_PATH, base) == 0) return "";
    std::string dir =
        std::string(base) + "tarvex-win-" +
        ::testing::UnitTest::GetInstance()->current_test_info()->name();
    bool made = CreateDirectoryA(dir.c_str(), nullptr) ||
                GetLastError() == static_cast<DWORD>(ERROR_ALREADY_EXISTS);
    return made ? dir : "";
  }
  // Writes `text` as a cycle writes an output: opened, written, closed and
  // committed; false, with `failed` set, at the first step that fails.
  bool replace(const std::string& name, const std::string& text,
               OutputFailure& failed) const {
    std::unique_ptr<Output> out = Output::open(at(name), nullptr, failed);
    if (!out) return false;
    out->stream().put(text);
    return out->close(failed) && out->commit(failed);
  }
  void replace(const std::string& name, const std::string& text) const {
    OutputFailure failed;
    EXPECT_TRUE(replace(name, text, failed)) << name;
  }
};

// No carriage return is added before a newline, and a Ctrl-Z ends nothing,
// on the way out or back in.
TEST_F(Scratch, BytesAsTheyAre) {
  const std::string text =
      "a\nb\r\nc\x1a"
      "d\n";
  replace("m.h", text);
  EXPECT_EQ(read("m.h"), text);
  EXPECT_EQ(entries(), std::vector<std::string>{"m.h"});
}

TEST_F(Scratch, IdentityFollowsTheFileNotTheName) {
  write("a.h", "a");
  write("b.h", "b");
  std::optional<FileId> a = file_id(at("a.h"));
  ASSERT_TRUE(a.has_value());
  EXPECT_FALSE(*a == *file_id(at("b.h")));
  EXPECT_EQ(*a, *file_id(dir_ + "/./a.h"));
  EXPECT_FALSE(file_id(at("missing.h")).has_value());
}

// Another process's handle that does not share deletion keeps the old file
// from being replaced; the replace is tried again until that handle is
// closed.
TEST_F(Scratch, ReplacedOnceAnotherHandleLetsGo) {
  write("m.h", "old\n");
  HANDLE held = CreateFileA(at("m.h").c_str(), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::thread release([held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    CloseHandle(held);
  });
  replace("m.h", "new\n");
  release.join();
  EXPECT_EQ(read("m.h"), "new\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"m.h"});
}

// A handle held for longer than the tries last fails the commit, with the
// old content whole and no temporary left.
TEST_F(Scratch, HeldForGoodFailsAndKeepsTheOldContent) {
  write("m.h", "old\n");
  HANDLE held = CreateFileA(at("m.h").c_str(), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  OutputFailure failed;
  EXPECT_FALSE(replace("m.h", "new\n", failed));
  CloseHandle(held);
  EXPECT_EQ(failed.step, OutputFailure::Step::kWrite);
  EXPECT_EQ(read("m.h"), "old\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"m.h"});
}

// Another file put in the output's place while the run wrote it is left
// alone, and the commit fails.
TEST_F(Scratch, ASwapIsCaughtBeforeTheReplace) {
  write("m.h", "old\n");
  write("other.h", "other\n");
  OutputFailure failed;
  {
    std::unique_ptr<Output> out = Output::open(at("m.h"), nullptr, failed);
    ASSERT_NE(out, nullptr);
    out->stream().put("new\n");
    ASSERT_TRUE(out->close(failed));
    ASSERT_TRUE(MoveFileExA(at("other.h").c_str(), at("m.h").c_str(),
                            MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(out->commit(failed));
    EXPECT_EQ(failed.step, OutputFailure::Step::kWrite);
  }
  EXPECT_EQ(read("m.h"), "other\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"m.h"});
}

// An output let go before its commit deletes the temporary with its handle.
TEST_F(Scratch, AnOutputLetGoLeavesNoTemporary) {
  write("m.h", "old\n");
  {
    OutputFailure failed;
    std::unique_ptr<Output> out = Output::open(at("m.h"), nullptr, failed);
    ASSERT_NE(out, nullptr);
    out->stream().put("new\n");
    ASSERT_TRUE(out->close(failed));
  }
  EXPECT_EQ(read("m.h"), "old\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"m.h"});
}

// The source held open for good by another process: the run fails on it,
// and the header is as it was too, old or absent, with no second name of it
// left.
TEST_F(Scratch, APairIsReplacedTogetherOrNotAtAll) {
  for (bool header : {true, false}) {
    for (const std::string& name : entries()) DeleteFileA(at(name).c_str());
    if (header) write("m.h", "old h\n");
    write("m.c", "old c\n");
    HANDLE held = CreateFileA(at("m.c").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    OutputFailure failed;
    std::unique_ptr<Output> h = Output::open(at("m.h"), nullptr, failed);
    ASSERT_NE(h, nullptr);
    std::unique_ptr<Output> c = Output::open(at("m.c"), h.get(), failed);
    ASSERT_NE(c, nullptr);
    h->stream().put("new h\n");
    c->stream().put("new c\n");
    ASSERT_TRUE(h->close(failed) && c->close(failed));
    int which = -1;
    EXPECT_FALSE(replace_together({h.get(), c.get()}, failed, which));
    CloseHandle(held);
    EXPECT_EQ(which, 1);
    EXPECT_EQ(failed.step, OutputFailure::Step::kWrite);
    h.reset();
    c.reset();
    EXPECT_EQ(read("m.h"), header ? "old h\n" : "") << header;
    EXPECT_EQ(read("m.c"), "old c\n") << header;
    const std::vector<std::string> left =
        header ? std::vector<std::string>{"m.c", "m.h"}
               : std::vector<std::string>{"m.c"};
    EXPECT_EQ(entries(), left) << header;
  }
}

// Asked to, an output whose content comes out the same keeps its identity
// and its time; one whose content differs is replaced.
TEST_F(Scratch, AnUnchangedOutputIsLeftAsItIs) {
  const struct {
    const char* text;
    bool kept;
  } cases[] = {{"same\n", true}, {"other\n", false}};
  for (const auto& c : cases) {
    write("m.h", "same\n");
    HANDLE h = CreateFileA(at("m.h").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME past{0x10000000, 0x01c00000};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &past));
    CloseHandle(h);
    std::optional<FileId> before = file_id(at("m.h"));
    OutputFailure failed;
    std::unique_ptr<Output> out = Output::open(at("m.h"), nullptr, failed);
    ASSERT_NE(out, nullptr);
    out->keep_if_unchanged();
    out->stream().put(c.text);
    ASSERT_TRUE(out->close(failed) && out->prepare(false, failed) &&
                out->commit(failed));
    out.reset();
    WIN32_FILE_ATTRIBUTE_DATA seen{};
    ASSERT_TRUE(GetFileAttributesExA(at("m.h").c_str(), GetFileExInfoStandard,
                                     &seen));
    bool same_time = seen.ftLastWriteTime.dwLowDateTime == past.dwLowDateTime &&
                     seen.ftLastWriteTime.dwHighDateTime == past.dwHighDateTime;
    EXPECT_EQ(same_time, c.kept) << c.text;
    EXPECT_EQ(file_id(at("m.h")) == before, c.kept) << c.text;
    EXPECT_EQ(read("m.h"), c.text);
    EXPECT_EQ(entries(), std::vector<std::string>{"m.h"});
  }
}

TEST_F(Scratch, AReadOnlyOutputIsNotOpen) {
  write("m.h", "old\n");
  ASSERT_TRUE(SetFileAttributesA(at("m.h").c_str(), FILE_ATTRIBUTE_READONLY));
  OutputFailure failed;
  EXPECT_EQ(Output::open(at("m.h"), nullptr, failed), nullptr);
  EXPECT_EQ(failed.step, OutputFailure::Step::kOpen);
  EXPECT_EQ(failed.err, EACCES);
  SetFileAttributesA(at("m.h").c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(read("m.h"), "old\n");
}

}  // namespace
