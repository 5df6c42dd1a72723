// The facility model's record list and the header and table emitters.
#include "ErrFac.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

ErrorSpecs record(int sev, std::string_view args, std::string_view text) {
  return ErrorSpecs{sev, args, text};
}

TEST(ErrorFacility, GrowsByHalfAndKeepsOrder) {
  ErrorFacility fac("L", "S_", 1, "b");
  EXPECT_EQ(fac.capacity(), 16u);
  const std::size_t expected[] = {16, 16, 24, 36, 54, 81};
  const std::size_t after[] = {1, 16, 17, 25, 37, 55};
  // The records view their texts, which must outlive them.
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < 55; ++i) texts.push_back(std::to_string(i));
  std::size_t added = 0;
  for (int step = 0; step < 6; ++step) {
    while (added < after[step]) fac.add(record(0, "", texts[added++]));
    EXPECT_EQ(fac.capacity(), expected[step]) << "after " << added;
  }
  ASSERT_EQ(fac.size(), 55u);
  for (std::size_t i = 0; i < fac.size(); ++i)
    EXPECT_EQ(fac.errlist[i].text, std::to_string(i));
}

TEST(ErrorFacility, ResizeNeverShrinks) {
  ErrorFacility fac("L", "S_", 1, "b");
  fac.resize(10);
  EXPECT_EQ(fac.capacity(), 16u);
  fac.resize(40);
  EXPECT_EQ(fac.capacity(), 40u);
}

TEST(ErrorFacility, WritesHeaderPrologue) {
  ErrorFacility fac("FileIO", "FIO_", 3, "fileio");
  std::ostringstream out;
  fac.h_init(out);
  EXPECT_EQ(out.str(),
            "#ifndef fileio_H\n"
            "#define fileio_H\n"
            "/*\n"
            "* fileio.h\n"
            "* C include file created by tarvex utility.  DO NOT EDIT!\n"
            "*/\n"
            "/*\n"
            " *     ***** FileIO facility *****\n"
            " */\n"
            "\n"
            "extern void FIO_errinit();\n"
            "\n");
}

TEST(ErrorFacility, WritesNamesUnchecked) {
  ErrorFacility fac("L", "S_", 3, "lib/my-io");
  std::ostringstream out;
  fac.h_init(out);
  EXPECT_EQ(out.str().substr(0, 40),
            "#ifndef lib/my-io_H\n#define lib/my-io_H\n");
}

TEST(ErrorFacility, WritesDefinesAndFinish) {
  ErrorFacility fac("FileIO", "FIO_", 3, "fileio");
  std::ostringstream out;
  fac.h_define(out, "NOTFOUND", 12288);
  fac.h_define(out, "", -4096);
  fac.h_finish(out);
  EXPECT_EQ(out.str(),
            "#define FIO_NOTFOUND\t\t12288\n"
            "#define FIO_\t\t-4096\n"
            "#endif\n");
}

TEST(ErrorFacility, WritesNumbersInDecimal) {
  const long values[] = {0,     1,      9,     10,      99,       100,
                         101,   -1,     -9,    -10,     -100,     12288,
                         40959, 999999, -4096, 1000000, LONG_MAX, LONG_MIN};
  for (long val : values) {
    ErrorFacility fac("L", "S_", 1, "b");
    std::ostringstream out;
    fac.h_define(out, "X", val);
    EXPECT_EQ(out.str(), "#define S_X\t\t" + std::to_string(val) + "\n");
  }
}

// Where a long is 32 bits, a count of digits in a long wraps past
// 4,294,967,295 and takes the numbers from 1,410,065,408 on for one digit
// long; these are the numbers of a 32-bit long around that point.
TEST(ErrorFacility, WritesTenDigitNumbers) {
  const struct {
    long val;
    const char* text;
  } cases[] = {{999999999L, "999999999"},        {1000000000L, "1000000000"},
               {1410065407L, "1410065407"},      {1410065408L, "1410065408"},
               {2147483647L, "2147483647"},      {-1410065408L, "-1410065408"},
               {-2147483647L - 1, "-2147483648"}};
  for (const auto& c : cases) {
    ErrorFacility fac("L", "S_", 1, "b");
    std::ostringstream out;
    fac.h_define(out, "X", c.val);
    EXPECT_EQ(out.str(), std::string("#define S_X\t\t") + c.text + "\n");
  }
}

// Gathers what the buffer drains.
class StringOut : public OutBuf {
 public:
  explicit StringOut(std::size_t size) : OutBuf(size) {}
  std::string text;

 private:
  void drain(const char* p, std::size_t n) override { text.append(p, n); }
};

// The buffer keeps the number before as text and counts it up, so the
// numbers come in the runs that carry into a new digit, repeat, or turn.
TEST(OutBuf, WritesRunsOfNumbersInDecimal) {
  std::vector<long> values;
  for (long start : {-3L, 7L, 97L, 998L, 9997L, 28670L, 99999998L})
    for (long v = start; v < start + 5; ++v) values.push_back(v);
  for (long v : {5L, 5L, 5L, -3L, -3L, 12345L, 7L, 0L, 0L, 1L, LONG_MAX - 1,
                 LONG_MAX, LONG_MIN, LONG_MIN + 1, -1L, 0L, 10L, 11L})
    values.push_back(v);
  // The smallest buffer meets a flush at nearly every number.
  for (std::size_t size : {20, 4096}) {
    StringOut out(size);
    std::string expected;
    for (long v : values) {
      out.put_number(v);
      out.put(",");
      expected += std::to_string(v) + ",";
    }
    out.flush();
    EXPECT_EQ(out.text, expected) << "buffer of " << size;
  }
}

TEST(ErrorSpecs, WritesRecordAsStored) {
  const struct {
    const char* what;
    int sev;
    const char* args;
    const char* text;
    const char* out;
  } cases[] = {
      {"string literal text", -3, "s", "\"file %s not found\"",
       "-3, \"s\", \"file %s not found\""},
      {"empty argument word and text", 0, "", "", "0, \"\", "},
      {"macro text copied unquoted", -1, "d", "MSG_MACRO",
       "-1, \"d\", MSG_MACRO"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    record(c.sev, c.args, c.text).printOn(out);
    EXPECT_EQ(out.str(), c.out) << c.what;
  }
}

const char* const kSourceHead =
    "/*\n"
    " * fileio.c -- Error definition file generated by tarvex.  DO NOT EDIT!\n"
    "*/\n"
    "#include \"errors.h\"\n"
    "#include \"fileio.h\"\n"
    "extern ErrFac errfac[MAX_FACILITIES];\n"
    "/*\n"
    "*\t***** FileIO facility *****\n"
    "*/\n"
    "ErrSpecs FIO_errlist[] = {\n";

std::string source_tail(const char* code) {
  std::string c = code;
  return "};\n"
         "/*\n"
         "* Error initialization routine for FileIO facility.\n"
         "*/\n"
         "void FIO_errinit() {\n"
         "errfac[" +
         c +
         "].last = FIO_LAST_ERROR;\n"
         "errfac[" +
         c +
         "].longname = \"FileIO\";\n"
         "errfac[" +
         c +
         "].errlist = FIO_errlist;\n"
         "}\n";
}

TEST(ErrorFacility, WritesTable) {
  struct Record {
    int sev;
    const char* args;
    const char* text;
  };
  const struct {
    const char* what;
    long code;
    std::vector<Record> records;
    const char* rows;
  } cases[] = {
      {"commas between entries",
       3,
       {{-3, "s", "\"a\""}, {-2, "", "\"b\""}},
       " {-3, \"s\", \"a\" },\n {-2, \"\", \"b\" }\n"},
      {"empty table and negative code", -2, {}, ""},
      {"single record without comma", 3, {{0, "", ""}}, " {0, \"\",  }\n"},
  };
  for (const auto& c : cases) {
    ErrorFacility fac("FileIO", "FIO_", c.code, "fileio");
    for (const Record& r : c.records) fac.add(record(r.sev, r.args, r.text));
    std::ostringstream out;
    fac.printOn(out);
    EXPECT_EQ(out.str(), kSourceHead + std::string(c.rows) +
                             source_tail(std::to_string(c.code).c_str()))
        << c.what;
  }
}

// What the recognisers are given: the start of each output as the emitters
// write it.
struct Outputs {
  std::string header;
  std::string source;
};

Outputs generated(const std::string& base) {
  ErrorFacility fac("FileIO", "FIO_", 3, base);
  fac.add(record(-3, "s", "\"a\""));
  std::ostringstream h;
  std::ostringstream c;
  fac.h_init(h);
  fac.h_define(h, "FACILITY", 3);
  fac.h_finish(h);
  fac.printOn(c);
  return {h.str(), c.str()};
}

TEST(Banner, KnowsWhatTheEmittersWrite) {
  for (const char* base : {"fileio", "", "lib/my-io", "a\nb"}) {
    Outputs out = generated(base);
    EXPECT_TRUE(is_generated_header(out.header)) << base;
    EXPECT_TRUE(is_generated_source(out.source)) << base;
    EXPECT_FALSE(is_generated_header(out.source)) << base;
    EXPECT_FALSE(is_generated_source(out.header)) << base;
  }
}

TEST(Banner, KnowsOutputsCutAtTheReach) {
  for (std::size_t size : {1000, 100000}) {
    Outputs out = generated(std::string(size, 'b'));
    EXPECT_TRUE(is_generated_header(out.header.substr(0, banner_reach(size))));
    EXPECT_TRUE(is_generated_source(out.source.substr(0, banner_reach(size))));
  }
  // Outputs written for a longer base name than the one looked for.
  Outputs out = generated(std::string(1000, 'b'));
  EXPECT_TRUE(is_generated_header(out.header.substr(0, banner_reach(0))));
  EXPECT_TRUE(is_generated_source(out.source.substr(0, banner_reach(0))));
}

TEST(Banner, RefusesWhatTheEmittersDidNotWrite) {
  Outputs out = generated("fileio");
  std::string edited_header = out.header;
  edited_header.replace(edited_header.find("DO NOT"), 6, "do not");
  std::string edited_source = out.source;
  edited_source.replace(0, 2, "//");
  std::size_t banner_end = out.header.find("EDIT!") + 5;
  const struct {
    const char* what;
    std::string head;
    bool header;
  } cases[] = {
      {"edited banner", edited_header, true},
      {"banner cut before its newline", out.header.substr(0, banner_end), true},
      {"extra line before the banner", "\n" + out.header, true},
      {"empty file", "", true},
      {"other opening of the comment", edited_source, false},
      {"source's second line cut short",
       out.source.substr(0, out.source.find("EDIT!")), false},
      {"empty file", "", false},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(c.header ? is_generated_header(c.head)
                          : is_generated_source(c.head))
        << c.what;
}

TEST(ErrorFacility, WritesNamesAfterTheTableWhenHeld) {
  const struct {
    const char* what;
    std::vector<std::string> names;
    const char* array;
  } cases[] = {
      {"none: one null pointer", {}, " NULL\n"},
      {"one without comma", {"FIO_A"}, " \"FIO_A\"\n"},
      {"commas between", {"FIO_A", "FIO_B"}, " \"FIO_A\",\n \"FIO_B\"\n"},
  };
  for (const auto& c : cases) {
    ErrorFacility fac("FileIO", "FIO_", -2, "fileio");
    fac.errnames = c.names;
    for (std::size_t i = 0; i < c.names.size(); ++i)
      fac.add(record(0, "", "\"t\""));
    std::ostringstream out;
    fac.printOn(out);
    std::string src = out.str();
    std::string names = "};\nstatic const char *const FIO_errnames[] = {\n" +
                        std::string(c.array) + "};\n/*\n";
    EXPECT_NE(src.find(names), std::string::npos) << c.what << "\n" << src;
    EXPECT_NE(src.find("errfac[-2].errlist = FIO_errlist;\n"
                       "errfac_enter_names(-2, FIO_errnames);\n}\n"),
              std::string::npos)
        << c.what << "\n"
        << src;
  }
}

// A device that takes `room` bytes and then refuses every write, like a disk
// that fills up.
class FullAfter : public std::streambuf {
 public:
  explicit FullAfter(std::size_t room) : room_(room) {}
  std::string taken;

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof()) ||
        taken.size() >= room_)
      return traits_type::eof();
    taken.push_back(traits_type::to_char_type(ch));
    return ch;
  }

 private:
  std::size_t room_;
};

TEST(ErrorFacility, FailedWriteSetsErrorStateAndDropsTheRest) {
  ErrorFacility fac("FileIO", "FIO_", 3, "fileio");
  fac.add(record(-3, "s", "\"a\""));
  std::ostringstream whole;
  fac.printOn(whole);
  FullAfter device(100);
  std::ostream strm(&device);
  fac.printOn(strm);
  EXPECT_TRUE(strm.bad());
  EXPECT_EQ(device.taken, whole.str().substr(0, 100));
  device.taken.clear();
  fac.h_define(strm, "X", 1);
  fac.h_finish(strm);
  record(0, "", "t").printOn(strm);
  EXPECT_EQ(device.taken, "");
}

TEST(ErrorFacility, WritesPiecesLongerThanAnyBuffer) {
  const std::string text(100000, 'x');
  ErrorFacility fac("FileIO", "FIO_", 3, "fileio");
  fac.add(record(-1, "d", text));
  std::ostringstream out;
  fac.printOn(out);
  EXPECT_EQ(out.str(), std::string(kSourceHead) + " {-1, \"d\", " + text +
                           " }\n" + source_tail("3"));
}

}  // namespace
