// File names, the parts of a path, and reading a whole file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core.h"

namespace {

// In each row base and ext join up to arg again, and cmdfile is arg itself unless ext is empty,
// when ".err" is added: "fileio" gives "fileio.err", but "io." stays "io.".
struct NameCase {
  const char* what;
  const char* arg;
  const char* base;
  const char* ext;
  const char* cmdfile;
};

TEST(FileNames, SplitAtTheFirstDotOfTheWholeArgument) {
  const NameCase cases[] = {
      {"no dot", "fileio", "fileio", "", "fileio.err"},
      {"extension kept", "fileio.def", "fileio", ".def", "fileio.def"},
      {"trailing dot is the extension", "io.", "io", ".", "io."},
      {"dot in a directory", "lib.old/io.err", "lib", ".old/io.err",
       "lib.old/io.err"},
      {"leading dot: empty base", "../io.err", "", "../io.err", "../io.err"},
      {"empty argument", "", "", "", ".err"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(base_filename(c.arg), c.base) << c.what;
    EXPECT_EQ(ext_filename(c.arg), c.ext) << c.what;
    EXPECT_EQ(cmd_filename(c.arg), c.cmdfile) << c.what;
  }
}

// A null outdir means no output directory was given, which changes how the base name is cut.
struct OutDirCase {
  const char* arg;
  const char* outdir;
  FileNames want;
};

// With a directory, the base is cut at the first dot after the last slash, so
// "../errors.v2/storage.err" gives "storage"; with none, "lib.old/io.err" is cut at its very first
// dot and gives "lib". The command file keeps its own directory either way.
TEST(FileNames, OutputDirectoryTakesTheLastComponent) {
  const OutDirCase cases[] = {
      {"../errors.v2/storage.err",
       "out",
       {"storage", "../errors.v2/storage.err", "out/storage.h",
        "out/storage.c"}},
      {"a.b/io", "out/", {"io", "a.b/io.err", "out/io.h", "out/io.c"}},
      {"io.", "/tmp", {"io", "io.", "/tmp/io.h", "/tmp/io.c"}},
      {"x.v2/.hidden", "o", {"", "x.v2/.hidden", "o/.h", "o/.c"}},
      {"lib.old/io.err", nullptr, {"lib", "lib.old/io.err", "lib.h", "lib.c"}},
  };
  for (const OutDirCase& c : cases) {
    FileNames n = file_names(c.arg, c.outdir);
    EXPECT_EQ(n.basename, c.want.basename) << c.arg;
    EXPECT_EQ(n.cmdfile, c.want.cmdfile) << c.arg;
    EXPECT_EQ(n.hfile, c.want.hfile) << c.arg;
    EXPECT_EQ(n.cfile, c.want.cfile) << c.arg;
  }
}

struct PartCase {
  const char* path;
  const char* dir;
  const char* name;
};

// The root keeps its slash as directory, and a path ending in a slash has an empty name.
TEST(PathParts, DirectoryAndLastComponent) {
  const PartCase cases[] = {
      {"m.h", "", "m.h"},   {"out/m.h", "out", "m.h"},
      {"/m.h", "/", "m.h"}, {"a/b/m.h", "a/b", "m.h"},
      {"out/", "out", ""},  {"a.b/.m.h", "a.b", ".m.h"},
  };
  for (const PartCase& c : cases) {
    EXPECT_EQ(dir_part(c.path), c.dir) << c.path;
    EXPECT_EQ(name_part(c.path), c.name) << c.path;
  }
}

TEST(ReadWhole, ReadsBeyondOneChunk) {
  std::FILE* tmp = std::tmpfile();
  ASSERT_NE(tmp, nullptr);
  InStream strm(tmp);
  std::string data(200000, 'x');
  // The one differing byte, at 64 KiB, would show up a chunk lost, repeated or misplaced there.
  data[65536] = 'y';
  ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), tmp), data.size());
  // Without the rewind, reading would start at the end of what was just written.
  std::rewind(tmp);
  // Text already in the string must survive, as the file is appended to it.
  std::string text = "kept ";
  EXPECT_TRUE(read_whole(tmp, text));
  EXPECT_EQ(text, "kept " + data);
}

}  // namespace
