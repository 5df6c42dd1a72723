// Unit tests of the run-time library: lookup at the edges of the facility
// array and of a facility, the formatter's letters, truncation and
// mismatches, and the report line.
// The generator's header is included for its severity names, which the
// library's must agree with.
#include "errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ErrFac.h"
#include "errors.hpp"

namespace {

constexpr long kFileIO = 3;
constexpr long kFirst = kFileIO << 12;

const ErrSpecs kFileIOList[] = {
    {-3, "s", "file %s not found"},
    {-3, "", "bad open mode"},
    {-2, "d", "short read at record %d"},
};
const char* const kFileIONames[] = {"FIO_NOTFOUND", "FIO_BADMODE",
                                    "FIO_SHORTREAD"};
const ErrSpecs kEdgeList[] = {{-1, "", "first"}, {0, "", "last"}};
const char* const kEdgeNames[] = {"EDGE_FIRST", "EDGE_LAST"};
const ErrSpecs kMistypedList[] = {{-3, "", "100% of %s"}};
const ErrSpecs kPositionalList[] = {{-3, "sd", "%2$3d%% of %1$s"}};

// Enters facilities as generated init routines do, and clears the array
// again so that no test sees another's entries.
class Errors : public ::testing::Test {
 protected:
  void SetUp() override { enter(kFileIO, "FileIO", kFileIOList, 3); }
  void TearDown() override {
    errfac_set_translator(nullptr, nullptr);
    for (long fac : entered_) errfac[fac] = ErrFac{};
  }
  void enter(long fac, const char* name, const ErrSpecs* list, long count) {
    errfac[fac].last = (fac << 12) + count - 1;
    errfac[fac].longname = name;
    errfac[fac].errlist = list;
    entered_.push_back(fac);
  }
  void enter_names(long fac, const char* const* names) {
    errfac_enter_names(fac, names);
    entered_.push_back(fac);
  }
  // One record as the only code of facility 9, the code of that record.
  long single(const char* args, const char* text, int severity = -3) {
    record_ = ErrSpecs{severity, args, text};
    enter(9, "Single", &record_, 1);
    return 9L << 12;
  }

 private:
  std::vector<long> entered_;
  ErrSpecs record_{};
};

// The formatted message, after checking that the length errfac_format
// returns without a buffer is the one it writes with one.
template <typename... Args>
std::string formatted(long code, Args... args) {
  int need = errfac_format(nullptr, 0, code, args...);
  EXPECT_GE(need, 0);
  std::string out(static_cast<std::size_t>(need) + 1, '#');
  EXPECT_EQ(errfac_format(out.data(), out.size(), code, args...), need);
  EXPECT_EQ(out.back(), '\0');
  out.pop_back();
  return out;
}

TEST_F(Errors, LookupAtTheEdgesOfTheArray) {
  constexpr long kTop = MAX_FACILITIES - 1;
  enter(0, "Zero", kEdgeList, 2);
  enter(kTop, "Top", kEdgeList, 2);
  struct Case {
    const char* what;
    long code;
    const ErrSpecs* want;
  } cases[] = {
      {"facility 0, first code", 0, &kEdgeList[0]},
      {"facility 0, last code", 1, &kEdgeList[1]},
      {"highest facility, first code", kTop << 12, &kEdgeList[0]},
      {"highest facility, last code", (kTop << 12) + 1, &kEdgeList[1]},
      {"first code past the array", static_cast<long>(MAX_FACILITIES) << 12,
       nullptr},
      {"minus one", -1, nullptr},
      {"a negative facility's first code", -(3L << 12), nullptr},
      {"LONG_MIN", LONG_MIN, nullptr},
      {"LONG_MAX", LONG_MAX, nullptr},
      {"a facility not entered", 7L << 12, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(errfac_lookup(c.code), c.want) << c.what;
}

TEST_F(Errors, LookupWithinAFacility) {
  EXPECT_EQ(errfac_lookup(kFirst), &kFileIOList[0]);
  EXPECT_EQ(errfac_lookup(kFirst + 2), &kFileIOList[2]);
  EXPECT_EQ(errfac_lookup(kFirst + 3), nullptr) << "one past the last code";
  EXPECT_EQ(errfac_lookup(kFirst + 4095), nullptr) << "the facility's end";
  EXPECT_EQ(errfac_lookup(kFirst - 1), nullptr) << "the facility before";
}

TEST_F(Errors, EmptyFacilityHoldsNoCode) {
  enter(4, "Empty", kEdgeList, 0);
  EXPECT_EQ(errfac[4].last, (4L << 12) - 1);
  EXPECT_EQ(errfac_lookup(4L << 12), nullptr);
  EXPECT_STREQ(errfac_facility(4L << 12), "Empty");
}

TEST_F(Errors, FacilityNameOfEveryCodeOfAnEnteredFacility) {
  EXPECT_STREQ(errfac_facility(kFirst), "FileIO");
  EXPECT_STREQ(errfac_facility(kFirst + 4095), "FileIO")
      << "past the last code, still in the facility";
  EXPECT_EQ(errfac_facility(kFirst + 4096), nullptr);
  EXPECT_EQ(errfac_facility(-1), nullptr);
  EXPECT_EQ(errfac_facility(LONG_MAX), nullptr);
}

TEST(ErrorsSeverity, NamesOfTheFiveSeverities) {
  EXPECT_STREQ(errfac_severity_name(-4), "FATAL");
  EXPECT_STREQ(errfac_severity_name(-3), "ERROR");
  EXPECT_STREQ(errfac_severity_name(-2), "WARNING");
  EXPECT_STREQ(errfac_severity_name(-1), "INFO");
  EXPECT_STREQ(errfac_severity_name(0), "SUCCESS");
  for (int other : {-5, 1, INT_MIN, INT_MAX})
    EXPECT_EQ(errfac_severity_name(other), nullptr) << other;
}

// The generator writes a severity's number into the table and the library
// names it again in the report line: each must read what the other writes.
TEST(ErrorsSeverity, NamesAgreeWithTheGenerator) {
  for (int severity = -4; severity <= 0; ++severity) {
    const char* name = errfac_severity_name(severity);
    ASSERT_NE(name, nullptr) << severity;
    EXPECT_TRUE(is_severity_name(name)) << name;
    EXPECT_EQ(severity_code(name), severity) << name;
  }
  for (const char* name :
       {"FATAL", "ERROR", "WARNING", "INFO", "INFORMATION", "SUCCESS"}) {
    ASSERT_TRUE(is_severity_name(name)) << name;
    const char* back = errfac_severity_name(severity_code(name));
    ASSERT_NE(back, nullptr) << name;
    EXPECT_EQ(severity_code(back), severity_code(name)) << name;
  }
}

TEST_F(Errors, EachArgumentLetter) {
  int seen = 0;
  EXPECT_EQ(formatted(single("s", "file %s not found"), "a.txt"),
            "file a.txt not found");
  EXPECT_EQ(formatted(single("ss", "[%-6s|%6.2s]"), "ab", "xyz"),
            "[ab    |    xy]");
  EXPECT_EQ(formatted(single("dd", "%d %+05i"), -42, 7), "-42 +0007");
  EXPECT_EQ(
      formatted(single("uuuu", "%u %o %x %#X"), 4000000000U, 8U, 255U, 255U),
      "4000000000 10 ff 0XFF");
  EXPECT_EQ(formatted(single("ll", "%ld %li"), LONG_MIN, 12345678L),
            std::to_string(LONG_MIN) + " 12345678");
  EXPECT_EQ(formatted(single("c", "[%3c]"), 'x'), "[  x]");
  EXPECT_EQ(formatted(single("fff", "%.2f %e %G"), 3.14159, 1.5, 0.0001),
            "3.14 1.500000e+00 0.0001");
  char pointer[32];
  std::snprintf(pointer, sizeof pointer, "%p", static_cast<void*>(&seen));
  EXPECT_EQ(formatted(single("p", "at %p"), static_cast<void*>(&seen)),
            std::string("at ") + pointer);
}

TEST_F(Errors, PercentSigns) {
  EXPECT_EQ(formatted(single("", "100%% done")), "100% done");
  EXPECT_EQ(formatted(single("d", "%d%%"), 50), "50%");
  EXPECT_EQ(formatted(single("", "%%%%")), "%%");
}

// A text whose conversions do not fit the word comes out as it stands,
// %% included, and no argument is read: each call passes one argument that
// would show in the output if it were formatted.
TEST_F(Errors, MismatchWritesTheTextAsItStands) {
  struct Case {
    const char* args;
    const char* text;
  } cases[] = {
      {"", "100% done"},  // "% d" is a conversion with a space flag
      {"d", "%s"},
      {"s", "%d"},
      {"d", "%d and %d"},
      {"dd", "%d"},
      {"", "%d"},
      {"s", "50%% %d"},
      {"n", "retry %d"},
      {"d", "%n"},
      {"dd", "%*d"},
      {"dd", "%.*d"},
      {"d", "%hd"},
      {"l", "%lld"},
      {"u", "%lu"},
      {"l", "%lu"},
      {"f", "%lf"},
      {"f", "%Lf"},
      {"d", "%zd"},
      {"d", "%q"},
      {"d", "tail %"},
      {"s", "%#s"},
      {"s", "%0s"},
      {"c", "%.3c"},
      {"p", "%.2p"},
      {"d", "%#d"},
      {"d", "%--5d"},
      {"d", "%10000d"},
      {"d", "%.10000d"},
      {"", "%5%"},
      {"s", "%S"},
      {"d", "%a"},
      // Positions: all or none, each from 1 to the word's length, each
      // with its letter's conversion, none left out.
      {"ds", "%1$d %s"},
      {"ds", "%d %2$s"},
      {"d", "%2$d"},
      {"dd", "%1$d"},
      {"dd", "%2$d %2$d"},
      {"sd", "%2$s %1$d"},
      {"d", "%0$d"},
      {"d", "%01$d"},
      {"d", "%1$"},
      {"d", "%1$*d"},
      {"dd", "%1$*2$d"},
      {"d", "%1$n"},
      {"l", "%1$lld"},
      {"d", "%1$%"},
      {"s", "%99999$s"},
      {"d", "%1$#d"},
      {"", "%1$d"},
      {"d", "%$d"},
  };
  for (const Case& c : cases) {
    long code = single(c.args, c.text);
    EXPECT_EQ(formatted(code, 12345), c.text) << c.args << " / " << c.text;
    EXPECT_FALSE(errfac_fits(c.text, c.args)) << c.args << " / " << c.text;
  }
}

// What the linter asks before a table is built: the same answer the
// formatter acts on.
TEST(ErrorsFits, TextsThatFormatWithTheirWord) {
  struct Case {
    const char* args;
    const char* text;
  } cases[] = {
      {"s", "file %s not found"},
      {"dd", "%d %+05i"},
      {"uuuu", "%u %o %x %#X"},
      {"ll", "%ld %li"},
      {"c", "[%3c]"},
      {"fff", "%.2f %e %G"},
      {"p", "at %p"},
      {"", "100%% done"},
      {"d", "%d%%"},
      {"ds", "%2$s has %1$d"},
      {"s", "%1$s, %1$s"},
      {"dd", "%2$d%%%1$d"},
      {"ul", "%2$+ld %1$#x"},
      {"f", "%1$.2f"},
      {"d", "%1$-4d"},
      {nullptr, "plain"},
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(errfac_fits(c.text, c.args))
        << (c.args ? c.args : "NULL") << " / " << (c.text ? c.text : "NULL");
  EXPECT_FALSE(errfac_fits(nullptr, "d"));
}

// Each argument by its position: every letter skipped over on the way to
// a later one, a repeated position, flags, width and precision.
TEST_F(Errors, PositionalConversions) {
  EXPECT_EQ(formatted(single("ds", "%2$s has %1$d"), 3, "Bob"), "Bob has 3");
  EXPECT_EQ(formatted(single("sdulfc", "%6$c %5$.1f %4$ld %3$u %2$d %1$s"), "s",
                      -1, 7U, 8L, 2.5, 'z'),
            "z 2.5 8 7 -1 s");
  EXPECT_EQ(formatted(single("fs", "[%2$-4s|%1$06.1f]"), -2.25, "ab"),
            "[ab  |-002.2]");
  EXPECT_EQ(formatted(single("s", "%1$s, %1$s"), "again"), "again, again");
  EXPECT_EQ(formatted(single("dd", "%2$d%%%1$d"), 1, 2), "2%1");
  EXPECT_EQ(formatted(single("sd", "%1$s=%2$d"), "in order", 5), "in order=5");
}

TEST_F(Errors, NullTextAndNullWord) {
  EXPECT_EQ(formatted(single("", nullptr)), "");
  EXPECT_EQ(formatted(single("d", nullptr), 1), "");
  EXPECT_EQ(formatted(single(nullptr, "plain")), "plain");
  EXPECT_EQ(formatted(single(nullptr, "%d%%"), 1), "%d%%");
}

TEST_F(Errors, NameOfACode) {
  enter_names(kFileIO, kFileIONames);
  enter(4, "Unnamed", kEdgeList, 2);
  enter_names(6, kEdgeNames);  // names, but no init routine ran
  struct Case {
    const char* what;
    long code;
    const char* want;
  } cases[] = {
      {"first code", kFirst, "FIO_NOTFOUND"},
      {"last code", kFirst + 2, "FIO_SHORTREAD"},
      {"past the last code", kFirst + 3, nullptr},
      {"the facility before", kFirst - 1, nullptr},
      {"entered without names", 4L << 12, nullptr},
      {"names of a facility not entered", 6L << 12, nullptr},
      {"minus one", -1, nullptr},
      {"LONG_MAX", LONG_MAX, nullptr},
  };
  for (const Case& c : cases) {
    const char* name = errfac_name(c.code);
    if (c.want == nullptr)
      EXPECT_EQ(name, nullptr) << c.what << ": " << name;
    else
      EXPECT_STREQ(name, c.want) << c.what;
  }
}

TEST_F(Errors, CodeOfAName) {
  constexpr long kTop = MAX_FACILITIES - 1;
  enter_names(kFileIO, kFileIONames);
  enter(kTop, "Top", kEdgeList, 2);
  enter_names(kTop, kEdgeNames);
  enter(0, "Zero", kEdgeList, 1);  // one code: EDGE_LAST lies past it
  enter_names(0, kEdgeNames);
  struct Case {
    const char* name;
    long want;
  } cases[] = {
      {"FIO_NOTFOUND", kFirst},
      {"FIO_SHORTREAD", kFirst + 2},
      {"EDGE_FIRST", 0},  // in two facilities: the lower one's
      {"EDGE_LAST", (kTop << 12) + 1},
      {"FIO_", -1},
      {"FIO_NOTFOUNDX", -1},
      {"fio_notfound", -1},
      {"", -1},
      {nullptr, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(errfac_code(c.name), c.want) << (c.name ? c.name : "NULL");
  for (long code : {kFirst, kFirst + 1, kFirst + 2, (kTop << 12) + 1})
    EXPECT_EQ(errfac_code(errfac_name(code)), code) << "round trip " << code;
}

TEST_F(Errors, NamesOnlyCountWhileTheFacilityIsEntered) {
  enter_names(6, kEdgeNames);
  EXPECT_EQ(errfac_code("EDGE_FIRST"), -1) << "no init routine ran";
  enter(6, "Later", kEdgeList, 2);
  EXPECT_EQ(errfac_code("EDGE_FIRST"), 6L << 12) << "the names stay";
  enter(5, "Empty", kEdgeList, 0);
  enter_names(5, kFileIONames);
  EXPECT_EQ(errfac_code("FIO_NOTFOUND"), -1) << "an empty facility";
}

TEST_F(Errors, NamesOfAFacilityOutsideTheArrayAreIgnored) {
  for (long fac : {-1L, static_cast<long>(MAX_FACILITIES), LONG_MAX, LONG_MIN})
    errfac_enter_names(fac, kEdgeNames);
  EXPECT_EQ(errfac_code("EDGE_FIRST"), -1);
}

TEST_F(Errors, UnknownCodeNamesItInDecimal) {
  EXPECT_EQ(formatted(12345L), "unknown error 12345");
  EXPECT_EQ(formatted(40960L), "unknown error 40960 (facility 10 not entered)");
  EXPECT_EQ(formatted(0L), "unknown error 0 (facility 0 not entered)");
  EXPECT_EQ(formatted(static_cast<long>(MAX_FACILITIES) << 12),
            "unknown error " +
                std::to_string(static_cast<long>(MAX_FACILITIES) << 12))
      << "a facility the array cannot hold";
  EXPECT_EQ(formatted(kFirst + 3),
            "unknown error " + std::to_string(kFirst + 3));
  EXPECT_EQ(formatted(-7L), "unknown error -7");
  EXPECT_EQ(formatted(LONG_MIN), "unknown error " + std::to_string(LONG_MIN));
}

// Every buffer size from 0 to one past the full length: the result is the
// full length, the buffer holds the longest prefix that fits and its
// terminator, and the canary bytes after it stay as they were.
TEST_F(Errors, TruncatesAtEveryBufferSize) {
  const char kCanary[] = "CANARY";
  enter(5, "Mistyped", kMistypedList, 1);
  enter(8, "Positional", kPositionalList, 1);
  struct Case {
    const char* what;
    long code;
    std::string full;
  } cases[] = {
      {"formatted", single("sd", "file %s at %5d%% done"),
       "file a.txt at    42% done"},
      {"as it stands", 5L << 12, "100% of %s"},
      {"by position", 8L << 12, " 42% of a.txt"},
      {"unknown code", 12345L, "unknown error 12345"},
      {"facility not entered", 99999L,
       "unknown error 99999 (facility 24 not entered)"},
  };
  for (const Case& c : cases) {
    for (std::size_t size = 0; size <= c.full.size() + 1; ++size) {
      std::vector<char> buf(size + sizeof kCanary, '#');
      std::copy(kCanary, kCanary + sizeof kCanary, buf.begin() + size);
      int n = errfac_format(buf.data(), size, c.code, "a.txt", 42);
      EXPECT_EQ(n, static_cast<int>(c.full.size()))
          << c.what << " size " << size;
      if (size > 0) {
        std::size_t kept = std::min(size - 1, c.full.size());
        EXPECT_EQ(std::string(buf.data(), kept), c.full.substr(0, kept))
            << c.what << " size " << size;
        EXPECT_EQ(buf[kept], '\0') << c.what << " size " << size;
      }
      EXPECT_STREQ(buf.data() + size, kCanary) << c.what << " size " << size;
    }
  }
}

TEST_F(Errors, VformatTakesAVaList) {
  long code = single("sd", "%s=%d");
  auto call = [](char* buf, std::size_t size, long c, ...) {
    va_list ap;
    va_start(ap, c);
    int n = errfac_vformat(buf, size, c, ap);
    va_end(ap);
    return n;
  };
  char buf[16];
  EXPECT_EQ(call(buf, sizeof buf, code, "x", 5), 3);
  EXPECT_STREQ(buf, "x=5");
}

// A catalogue as a translator sees it: answers by original text, and a log
// of what it was asked.
struct Catalogue {
  std::map<std::string, const char*> answers;
  std::vector<std::pair<long, std::string>> asked;

  static const char* translate(long code, const char* text, void* ctx) {
    auto* self = static_cast<Catalogue*>(ctx);
    self->asked.emplace_back(code, text);
    auto it = self->answers.find(text);
    return it == self->answers.end() ? nullptr : it->second;
  }
};

// Which text comes out: the translation where it fits the word, else the
// original, formatted when it fits and as it stands when not. Each call
// passes the arguments of the word, so a translation formatted against
// them would show.
TEST_F(Errors, TranslationIsUsedOnlyWhereItFitsTheWord) {
  struct Case {
    const char* what;
    const char* args;
    const char* text;
    const char* translation;
    const char* want;
  } cases[] = {
      {"translated", "sd", "%s: %d", "%s hat %d", "x hat 7"},
      {"reordered", "sd", "%s: %d", "%2$d bei %1$s", "7 bei x"},
      {"no answer", "sd", "%s: %d", nullptr, "x: 7"},
      {"wrong type", "sd", "%s: %d", "%d: %s", "x: 7"},
      {"one conversion too few", "sd", "%s: %d", "%s", "x: 7"},
      {"a position left out", "sd", "%s: %d", "%1$s", "x: 7"},
      {"positions mixed with order", "sd", "%s: %d", "%2$d %s", "x: 7"},
      {"%n", "sd", "%s: %d", "%s%n", "x: 7"},
      {"percent signs", "sd", "%s: %d%%", "%2$d%% %1$s", "7% x"},
      {"the original does not fit", "sd", "100% %s", "%s! %d", "x! 7"},
      {"neither fits", "sd", "100% %s", "%d", "100% %s"},
  };
  Catalogue cat;
  errfac_set_translator(Catalogue::translate, &cat);
  for (const Case& c : cases) {
    cat.answers = {{c.text, c.translation}};
    EXPECT_EQ(formatted(single(c.args, c.text), "x", 7), c.want) << c.what;
  }
}

TEST_F(Errors, TranslatorIsAskedForEachMessage) {
  Catalogue cat;
  cat.answers = {{"file %s not found", "Datei %s fehlt"}};
  errfac_set_translator(Catalogue::translate, &cat);
  EXPECT_EQ(formatted(kFirst, "a.txt"), "Datei a.txt fehlt");
  EXPECT_EQ(formatted(kFirst + 1), "bad open mode");
  EXPECT_EQ(formatted(12345L), "unknown error 12345") << "no record";
  EXPECT_EQ(formatted(single("", "")), "");
  EXPECT_EQ(formatted(single("", nullptr)), "");
  // formatted() formats each message twice; the empty texts are not asked
  // for, since gettext answers "" with its catalogue's header.
  const std::vector<std::pair<long, std::string>> want = {
      {kFirst, "file %s not found"},
      {kFirst, "file %s not found"},
      {kFirst + 1, "bad open mode"},
      {kFirst + 1, "bad open mode"},
  };
  EXPECT_EQ(cat.asked, want);
}

TEST_F(Errors, TranslatorIsReplacedAndRemoved) {
  Catalogue german, french;
  german.answers = {{"bad open mode", "falscher Modus"}};
  french.answers = {{"bad open mode", "mode invalide"}};
  errfac_set_translator(Catalogue::translate, &german);
  EXPECT_EQ(formatted(kFirst + 1), "falscher Modus");
  errfac_set_translator(Catalogue::translate, &french);
  EXPECT_EQ(formatted(kFirst + 1), "mode invalide");
  errfac_set_translator(nullptr, &french);
  EXPECT_EQ(formatted(kFirst + 1), "bad open mode");
  EXPECT_EQ(french.asked.size(), 2U);
}

// An error code's message is the text as the table or the translator gives
// it, its conversions as written: the code carries no arguments.
TEST_F(Errors, ErrorCodeMessageIsTheTextAsTranslated) {
  Catalogue cat;
  cat.answers = {{"file %s not found", "Datei %s fehlt"},
                 {"bad open mode", "%d falsch"}};
  std::error_code found = tarvex::make_error_code(kFirst);
  EXPECT_EQ(found.message(), "file %s not found");
  errfac_set_translator(Catalogue::translate, &cat);
  EXPECT_EQ(found.message(), "Datei %s fehlt");
  EXPECT_EQ(tarvex::make_error_code(kFirst + 1).message(), "bad open mode")
      << "a translation that does not fit the word";
  EXPECT_EQ(tarvex::make_error_code(kFirst + 3).message(),
            "unknown error 12291");
  EXPECT_EQ(tarvex::make_error_code(40960).message(),
            "unknown error 40960 (facility 10 not entered)");
  EXPECT_EQ(tarvex::make_error_code(single("", nullptr)).message(), "");
  EXPECT_STREQ(found.category().name(), "tarvex");
  EXPECT_EQ(&found.category(), &tarvex::error_category());
  EXPECT_EQ(found, tarvex::make_error_code(kFirst));
  EXPECT_NE(found, tarvex::make_error_code(kFirst + 1));
  EXPECT_EQ(found.value(), kFirst);
}

// The report line, read back from a temporary file. Wine's tmpfile() fails
// now and then on a loaded machine; another try gets another name.
std::string report(const char* program, long code, const char* arg) {
  std::FILE* f = nullptr;
  for (int tries = 0; tries < 5 && !f; ++tries) f = std::tmpfile();
  if (!f) {
    ADD_FAILURE() << "no temporary file";
    return std::string();
  }
  int n = errfac_report(f, program, code, arg);
  std::string out(static_cast<std::size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
  std::fclose(f);
  EXPECT_EQ(n, static_cast<int>(out.size())) << out;
  return out;
}

TEST_F(Errors, ReportLine) {
  EXPECT_EQ(report("copy", kFirst, "in.txt"),
            "copy: FileIO ERROR: file in.txt not found\n");
  EXPECT_EQ(report(nullptr, kFirst + 1, nullptr),
            "FileIO ERROR: bad open mode\n");
  EXPECT_EQ(report("copy", 12345, nullptr), "copy: unknown error 12345\n");
  EXPECT_EQ(report(nullptr, 40960, nullptr),
            "unknown error 40960 (facility 10 not entered)\n");
  EXPECT_EQ(report("copy", single("", "odd", 7), nullptr),
            "copy: Single 7: odd\n");
  EXPECT_EQ(report("copy", single("", "fine", 0), nullptr),
            "copy: Single SUCCESS: fine\n");
}

TEST_F(Errors, ReportTranslatesTheMessageOnly) {
  Catalogue cat;
  cat.answers = {{"file %s not found", "Datei %s fehlt"},
                 {"FileIO", "DateiEA"},
                 {"ERROR", "FEHLER"}};
  errfac_set_translator(Catalogue::translate, &cat);
  EXPECT_EQ(report("copy", kFirst, "in.txt"),
            "copy: FileIO ERROR: Datei in.txt fehlt\n");
}

TEST_F(Errors, ReportOnAStreamThatFails) {
  std::FILE* f = std::fopen("/dev/null", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_LT(errfac_report(f, "copy", kFirst + 1), 0);
  std::fclose(f);
}

}  // namespace
