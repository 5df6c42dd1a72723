// Where a report's documents (SARIF, Code Quality) say a file is: the path
// relative to the working directory, and the URI made of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "document.h"

namespace {

TEST(PathUri, EncodesWhatAUriCannotHold) {
  const struct {
    const char* what;
    SourcePath path;
    const char* uri;
  } cases[] = {
      {"relative stays relative", {"errors/fileio.err", true},
       "errors/fileio.err"},
      {"space, percent and colon", {"a dir/x:y%.err", true},
       "a%20dir/x%3Ay%25.err"},
      {"a colon cannot start a scheme", {"c:/x.err", true}, "c%3A/x.err"},
      {"bytes above ASCII one by one", {"\xc3\xa9t\xc3\xa9.err", true},
       "%C3%A9t%C3%A9.err"},
      {"POSIX absolute", {"/srv/errors/fileio.err", false},
       "file:///srv/errors/fileio.err"},
      {"drive letter keeps its colon", {"C:/proj/a b.err", false},
       "file:///C:/proj/a%20b.err"},
      {"UNC names the server", {"//server/share/fileio.err", false},
       "file://server/share/fileio.err"},
  };
  for (const auto& c : cases) EXPECT_EQ(path_uri(c.path), c.uri) << c.what;
}

// Relative to the directory the run is in, which the tests run in: an
// absolute path below it becomes relative, one outside stays absolute.
TEST(SourcePath, RelativeToTheWorkingDirectory) {
  std::filesystem::path cwd = std::filesystem::current_path();
  std::string below = (cwd / "errors" / "fileio.err").string();
  std::string outside = (cwd.root_path() / "tarvex-elsewhere.err").string();
  const struct {
    std::string given;
    std::string path;
    bool relative;
  } cases[] = {
      {"errors/fileio.err", "errors/fileio.err", true},
      {"./errors/../fileio.err", "fileio.err", true},
      {below, "errors/fileio.err", true},
      {outside, (cwd.root_path() / "tarvex-elsewhere.err").generic_string(),
       false},
#ifdef _WIN32
      {"errors\\fileio.err", "errors/fileio.err", true},
      {"Z:\\elsewhere\\fileio.err", "Z:/elsewhere/fileio.err", false},
#endif
  };
  for (const auto& c : cases) {
    SourcePath p = source_path(c.given);
    EXPECT_EQ(p.path, c.path) << c.given;
    EXPECT_EQ(p.relative, c.relative) << c.given;
  }
}

}  // namespace
