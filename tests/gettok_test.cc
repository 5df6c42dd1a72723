// The token scanner and the registry scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core.h"

namespace {

// Scans `text` with one delimiter set per call and collects the tokens.
std::vector<std::string> scan(std::string text,
                              const std::vector<const char*>& sets) {
  // `text` comes in by value, so the scanner works on a private, writable copy and the caller's
  // literals are not touched.
  std::vector<std::string> tokens;
  char* buf = text.data();
  for (const char* set : sets) {
    // The token is copied into a string at once, because the buffer it was cut from goes away when
    // this function returns.
    tokens.push_back(gettok(buf, set));
    // Only the first call hands over the buffer. A null pointer makes the scanner go on from where
    // its last call stopped, so the sets must be used in order.
    buf = nullptr;
  }
  return tokens;
}

// Two rules are easy to mix up here. Blanks after a token are passed over, so two spaces before
// "FileIO" give no empty token, but a delimiter at the very start is not: " x" gives "" and then
// "x". Once the buffer is used up, further calls give empty strings, not null.
TEST(Gettok, CutsTokensWithOneDelimiterSetPerCall) {
  const struct {
    const char* what;
    const char* text;
    std::vector<const char*> sets;
    std::vector<std::string> tokens;
  } cases[] = {
      {"words, then empty strings",
       ".facility  FileIO FIO_",
       {" \t\n", " \t\n", " \t\n", " \t\n", " \t\n"},
       {".facility", "FileIO", "FIO_", "", ""}},
      {"switches to the rest of the line",
       "NOTFOUND s file not found",
       {" \t\n", "\n"},
       {"NOTFOUND", "s file not found"}},
      {"rest of line keeps trailing white space",
       "A\t \"x\" \t",
       {" \t\n", "\n", "\n"},
       {"A", "\"x\" \t", ""}},
      {"empty buffer gives empty tokens", "", {" ", " "}, {"", ""}},
      {"leading delimiter gives empty first token",
       " x",
       {" ", " "},
       {"", "x"}},
      {"empty set takes the whole buffer", "a b\tc", {"", ""}, {"a b\tc", ""}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scan(c.text, c.sets), c.tokens) << c.what;
}

TEST(IsSpace, IsTheWhiteSpaceOfTheCLocale) {
  // The counter is an int so that it can reach 128 and end the loop. The range covers all 256 byte
  // values, with bytes above 0x7f as negative numbers where char is signed.
  for (int ch = -128; ch < 128; ++ch)
    EXPECT_EQ(is_space(static_cast<char>(ch)), ch == ' ' || ch == '\t' ||
                                                   ch == '\n' || ch == '\v' ||
                                                   ch == '\f' || ch == '\r')
        << ch;
}

// One input line and the three parts expected from it. A part that is not there is expected as an
// empty string, never as null.
struct CodeLineCase {
  const char* what;
  const char* line;
  const char* name;
  const char* args;
  const char* text;
};

// The character after the name and its blanks decides the cut. In BADMODE "bad mode" it is a
// quote, so args is empty and the rest is text. In FULL store is full it is not, so "store"
// becomes the argument word and "is full" the text. A quote further inside a word, as in x"y, has
// no such effect.
TEST(SplitCodeLine, CutsNameArgumentWordAndText) {
  const CodeLineCase cases[] = {
      {"all three", "NOTFOUND s \"file %s not found\"", "NOTFOUND", "s",
       "\"file %s not found\""},
      {"quote: no argument word", "BADMODE \"bad mode\"", "BADMODE", "",
       "\"bad mode\""},
      {"tabs and runs of blanks", "A\t \tx \t\"t\"", "A", "x", "\"t\""},
      {"trailing white space stays in the text", "A s \"t\" \t", "A", "s",
       "\"t\" \t"},
      {"text need not be quoted", "FULL store is full", "FULL", "store",
       "is full"},
      {"name alone", "LONELY", "LONELY", "", ""},
      {"name and argument word", "A x", "A", "x", ""},
      {"quote inside the argument word", "A x\"y \"t\"", "A", "x\"y", "\"t\""},
      {"empty line", "", "", "", ""},
      {"indented line has an empty name", " A \"t\"", "", "A", "\"t\""},
  };
  for (const CodeLineCase& c : cases) {
    // split_code_line takes a plain char pointer, so the literal is copied to a writable buffer,
    // which stays alive while the parts are compared.
    std::string buf = c.line;
    CodeLine line = split_code_line(buf.data());
    EXPECT_STREQ(line.name, c.name) << c.what;
    EXPECT_STREQ(line.args, c.args) << c.what;
    EXPECT_STREQ(line.text, c.text) << c.what;
  }
}

// The cut as the token scanner makes it, which split_code_line spells out
// for its two delimiter sets, on a line as LineReader gives it.
CodeLine split_with_gettok(char* buf) {
  // The empty string stands for "no argument word" and stays in place if the text starts with a
  // quote. The size fields get no computed values here, so the comparison below checks sizes on
  // the other result only.
  CodeLine line{gettok(buf, WORD_DELIMS), "", nullptr};
  // The whole rest of the line is taken first, because its first character decides whether an
  // argument word comes before the text.
  char* rest = gettok(nullptr, "\n");
  line.text = rest;
  if (rest[0] != '"') {
    // Passing `rest` starts the scanner afresh on what was just cut off: x "t" gives args x and
    // then text "t" with its quotes. An empty rest also comes this way, and both parts are then
    // empty strings.
    line.args = gettok(rest, WORD_DELIMS);
    line.text = gettok(nullptr, "\n");
  }
  return line;
}

TEST(SplitCodeLine, CutsAsTheTokenScannerDoes) {
  // No newline is among the pieces, since a line never holds one. The quote and the blanks are
  // there because the cut turns on them.
  const char pieces[] = {'A', 'x', ' ', '\t', '"', '\r', '\v'};
  // The fixed seed gives the same lines on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // The length is drawn once, from 0 to 9, so empty lines come up too.
    for (std::size_t n = random() % 10; n > 0; --n)
      text += pieces[random() % std::size(pieces)];
    // Each way of cutting gets its own copy, since gettok's cuts would otherwise change the input
    // of the other.
    std::string mine = text;
    std::string theirs = text;
    CodeLine a = split_code_line(mine.data());
    CodeLine b = split_with_gettok(theirs.data());
    ASSERT_STREQ(a.name, b.name) << "\"" << text << "\"";
    ASSERT_STREQ(a.args, b.args) << "\"" << text << "\"";
    ASSERT_STREQ(a.text, b.text) << "\"" << text << "\"";
    // No piece is a NUL, so strlen measures the full part and must agree with the stored size.
    ASSERT_EQ(a.name_size, std::strlen(a.name)) << "\"" << text << "\"";
    ASSERT_EQ(a.args_size, std::strlen(a.args)) << "\"" << text << "\"";
    ASSERT_EQ(a.text_size, std::strlen(a.text)) << "\"" << text << "\"";
  }
}

// Indentation is not looked through: " .facility" and "\t; indented" count as code lines. A reader
// can meet this on the first line of an input, where LineReader leaves the indentation in place.
TEST(LineKind, IsTheFirstCharacterAlone) {
  const struct {
    const char* line;
    LineKind kind;
  } cases[] = {
      {".facility FileIO FIO_", LineKind::kDirective},
      {".", LineKind::kDirective},
      {".unknown", LineKind::kDirective},
      {"; a comment", LineKind::kComment},
      {";", LineKind::kComment},
      {"NOTFOUND s \"x ; y\"", LineKind::kCode},
      {"", LineKind::kCode},
      {" .facility indented", LineKind::kCode},
      {"\t; indented", LineKind::kCode},
  };
  for (const auto& c : cases)
    EXPECT_EQ(line_kind(c.line), c.kind) << "\"" << c.line << "\"";
}

// The keyword is the whole first word, compared with case. One letter more or less makes it
// kOther, and a quote does not end the word, so .facility"A" is a single unknown keyword with
// nothing after it.
TEST(SplitDirective, KnowsOnlyTheExactKeywords) {
  const struct {
    const char* line;
    Keyword kind;
    const char* keyword;
    const char* next_word;
  } cases[] = {
      {".facility  FileIO FIO_", Keyword::kFacility, ".facility", "FileIO"},
      {".severity\tERROR", Keyword::kSeverity, ".severity", "ERROR"},
      {".severity", Keyword::kSeverity, ".severity", ""},
      {".Facility A B", Keyword::kOther, ".Facility", "A"},
      {".facilityX A B", Keyword::kOther, ".facilityX", "A"},
      {".facility\"A\"", Keyword::kOther, ".facility\"A\"", ""},
      {".severit ERROR", Keyword::kOther, ".severit", "ERROR"},
      {".", Keyword::kOther, ".", ""},
  };
  for (const auto& c : cases) {
    std::string buf = c.line;
    DirectiveLine d = split_directive(buf.data());
    EXPECT_EQ(d.kind, c.kind) << c.line;
    EXPECT_STREQ(d.keyword, c.keyword) << c.line;
    // This relies on split_directive leaving the scanner just behind the keyword. No other scan
    // may be started between the two calls, or the null pointer would continue that one instead.
    EXPECT_STREQ(gettok(nullptr, WORD_DELIMS), c.next_word) << c.line;
  }
}

// The texts are std::string rather than char pointers because some hold NUL bytes. A code of -1 is
// expected both for a missing name and for an entry whose code comes out as -1.
struct RegistryCase {
  const char* what;
  std::string registry;
  std::string name;
  int code;
};

// The code a lookup of the name gives from the first entries by name.
int first_code(const std::string& registry, const std::string& name) {
  RegistryNames names(registry);
  // A null result means that no entry has the name. It is turned into NOT_HERE so that both
  // lookups can be compared as plain ints.
  const RegistryEntry* e = names.find(name);
  return e ? code_value(e->code) : NOT_HERE;
}

// The registry's rule as plainly as it can be written, the oracle of the
// random registries below: the entries walked in order, the first of the
// name taken.
int walk_code(const std::string& registry, const std::string& name) {
  RegistryScanner scan(registry);
  RegistryEntry entry;
  // The walk stops at the first entry of the name whatever its code is: in ".define A -1 .define A
  // 4" the answer is -1, not 4.
  while (scan.next(entry))
    if (as_c_string(entry.name) == name) return code_value(entry.code);
  return NOT_HERE;
}

// Codes are reduced to signed 16 bits: 65539 - 65536 = 3, and 32768 becomes -32768. The word after
// .define is a name even if it is .define itself: in ".define .define A 3" the name is .define and
// A its code, so A has no entry. Texts with a NUL inside give their length, since a plain literal
// would end at the NUL.
TEST(FacCode, ScansRegistryWords) {
  const RegistryCase cases[] = {
      {"plain entry", ".define FileIO 3\n", "FileIO", 3},
      {"lines play no part", ".define\n\tFileIO\r\n  7", "FileIO", 7},
      {"other words skipped", "x y .define A 1 z .define B 2", "B", 2},
      {"first entry wins", ".define A 5 .define A 6", "A", 5},
      {"case-sensitive", ".define fileio 3", "FileIO", -1},
      {"missing name", ".define A 1", "B", -1},
      {"empty registry", "", "A", -1},
      {"negative code", ".define A -12", "A", -12},
      {"plus sign", ".define A +12", "A", 12},
      {"code -1 counts as missing", ".define A -1 .define A 4", "A", -1},
      {"65535 is -1 in 16 bits", ".define A 65535", "A", -1},
      {"reduced to 16 bits", ".define A 65539", "A", 3},
      {"32767 is the largest", ".define A 32767", "A", 32767},
      {"32768 wraps", ".define A 32768", "A", -32768},
      {"digits up to a non-digit", ".define A 12abc", "A", 12},
      {"not a number gives 0", ".define A abc", "A", 0},
      {"name as last word gives 0", ".define A", "A", 0},
      {"name after .define not re-examined", ".define .define A 3", "A", -1},
      {"huge number reduced", ".define A 4294967299", "A", 3},
      {"NUL ends a word", std::string(".define A\0z 9", 13), "A", 9},
      {"NUL ends .define", std::string(".define\0z A 9", 13), "A", 9},
      {"word after NUL is no name", std::string(".define x\0A 9", 13), "A", -1},
      {"third .define is a keyword again", ".define .define .define A 3", "A",
       3},
      {"name before any .define", "A 1 .define A 4", "A", 4},
      {"name as a code word", ".define B A .define A 5", "A", 5},
      {"name inside longer words", "xA Ax .define AB 1 .define A 2", "A", 2},
      {"name at the very end", ".define B 1 .define A", "A", 0},
      {"name .define itself", ".define x .define .define 6", ".define", 6},
      {"white space of all kinds", "\v.define\fA\r\n-2", "A", -2},
      {"empty name matches an entry cut short", ".define A 1 .define", "", 0},
      {"empty name matches a name that starts with NUL",
       std::string(".define \0A 8", 12), "", 8},
      {"empty name and no empty entry", ".define A 1", "", -1},
      {"name longer than the rest of the text", ".define A", "AB", -1},
      {"word that is the name less its last byte", ".define A 1", "AB", -1},
      {"word that is the name and more", ".define ABC 1 .define AB 2", "AB", 2},
      {"NUL right after the name ends it", std::string(".define AB\0C 1", 14),
       "AB", 1},
      {"NUL inside the name's bytes", std::string(".define A\0B 1", 13), "AB",
       -1},
      {"name holding white space matches nothing", ".define A B 1", "A B", -1},
      {"name holding a NUL matches nothing", std::string(".define A\0B 1", 13),
       std::string("A\0B", 3), -1},
      {"name inside a long word, then the entry",
       "x" + std::string(1000, 'A') + " .define " + std::string(100, 'A') +
           " 4",
       std::string(100, 'A'), 4},
      {"long words one byte short of the name",
       std::string(99, 'A') + "B " + std::string(99, 'A') + " .define " +
           std::string(100, 'A') + " 6",
       std::string(100, 'A'), 6},
  };
  for (const RegistryCase& c : cases) {
    // The oracle is held to the same expected codes as the lookup, so the random tests below
    // compare against something checked by hand.
    EXPECT_EQ(walk_code(c.registry, c.name), c.code) << c.what;
    EXPECT_EQ(first_code(c.registry, c.name), c.code) << c.what;
  }
}

// Registries made of the words and separators that matter to the walk, so
// that runs of ".define", names cut by NUL and names inside other words all
// come up; the first entries by name must agree with the walk on every one.
TEST(FacCode, AgreesWithTheWalkOverEveryEntry) {
  // ".define" is listed twice to make entries more frequent. The variants with a NUL behind it
  // still act as the keyword, while ".defineA" is an ordinary word.
  const std::string words[] = {".define",
                               ".define",
                               "A",
                               "B",
                               "AB",
                               "xA",
                               std::string("A\0x", 3),
                               std::string(".define\0", 8),
                               ".defineA",
                               std::string(".define\0A", 9),
                               "ABA",
                               std::string("AB\0", 3),
                               "1",
                               "-1",
                               "7"};
  const char* const gaps[] = {" ", "\n", "\t ", "\r\n"};
  // "A B" and the name ending in a NUL can match no entry, and the empty name matches only an
  // entry cut short or a name that starts with NUL.
  const std::string names[] = {
      "A", "B", "AB", ".define", "", "A B", std::string("A\0", 2)};
  std::mt19937 random(12);
  for (int round = 0; round < 20000; ++round) {
    std::string registry;
    // From 0 to 11 words are drawn, so the empty registry is tried as well.
    int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i)
      registry += std::string(gaps[random() % std::size(gaps)]) +
                  words[random() % std::size(words)];
    for (const std::string& name : names)
      ASSERT_EQ(first_code(registry, name), walk_code(registry, name))
          << "name \"" << name << "\" in \"" << registry << "\"";
  }
}

// A text with its bytes outside printable ASCII written as \xNN.
std::string shown(const std::string& text) {
  std::string out;
  // The bytes are taken as unsigned, so that ch >> 4 lies between 0 and 15 and can index the
  // digits. As a signed char, 0xff would give a negative index.
  for (unsigned char ch : text) {
    if (ch >= 0x20 && ch < 0x7f) {
      out += static_cast<char>(ch);
      continue;
    }
    const char* digits = "0123456789abcdef";
    // Byte 0x1f gives digits 1 and 15, written as \x1f. Starting from a std::string makes the plus
    // signs append characters instead of moving a pointer.
    out += std::string("\\x") + digits[ch >> 4] + digits[ch & 15];
  }
  return out;
}

// Words of many lengths, whose letters include NUL, control bytes that are
// no white space and bytes above 0x7f, and texts that end anywhere in a
// word. Every word, up to its first NUL, is looked up, so that found names
// and missing ones both come up.
TEST(RegistryNames, AgreesWithTheWalkOverWordsOfEveryLength) {
  const char letters[] = {'A',    'A',    'B', '1',    '\0',
                          '\x01', '\x1f', '!', '\x80', '\xff'};
  const char* const gaps[] = {" ", "\n", "\t", "\r\n", "\v\f "};
  std::mt19937 random(23);
  // The generator is captured by reference, so letters come from the same sequence as the other
  // draws.
  auto letter = [&] { return letters[random() % std::size(letters)]; };
  for (int round = 0; round < 5000; ++round) {
    std::string registry;
    std::vector<std::string> words;
    int count = static_cast<int>(random() % 16);
    for (int i = 0; i < count; ++i) {
      std::string word;
      // About a third of the words are keywords, and a quarter of those get one more letter: a NUL
      // leaves the keyword intact, another letter makes it a different word.
      if (random() % 3 == 0) {
        word = ".define";
        if (random() % 4 == 0) word += letter();
      } else {
        // Lengths run from 0 to 18. A word of length 0 just leaves two gaps side by side.
        for (int n = static_cast<int>(random() % 19); n > 0; --n)
          word += letter();
      }
      // Later words need a gap before them to stay apart. The first gets one only half of the
      // time, so that a registry may also begin directly with a word.
      if (i > 0 || random() % 2 == 0)
        registry += gaps[random() % std::size(gaps)];
      registry += word;
      // If the word holds no NUL, find gives npos and substr keeps all of it.
      words.push_back(word.substr(0, word.find('\0')));
    }
    if (random() % 2 == 0) registry += gaps[random() % std::size(gaps)];
    // The empty name is added by hand, since it must find an entry that the end of the text cuts
    // short.
    words.push_back("");
    for (const std::string& name : words)
      ASSERT_EQ(first_code(registry, name), walk_code(registry, name))
          << "name \"" << shown(name) << "\" in \"" << shown(registry) << "\"";
  }
}

struct Line {
  std::string text;
  LineNo lineno;
  // EXPECT_EQ on two vectors of lines needs this comparison; text and number must both agree.
  bool operator==(const Line& o) const {
    return text == o.text && lineno == o.lineno;
  }
};

std::vector<Line> read_lines(const std::string& input) {
  LineReader lines(input);
  std::vector<Line> seen;
  // The end is asked for before each line, and an empty input is not yet at its end, which is why
  // it yields one empty line.
  while (!lines.eof()) {
    std::string text = lines.next();
    // The number is read after next(), when it belongs to the line just returned.
    seen.push_back({text, lines.lineno()});
  }
  return seen;
}

TEST(LineReader, TakesLinesAsTheReaderDoes) {
  const struct {
    const char* what;
    std::string input;
    std::vector<Line> lines;
  } cases[] = {
      {"skips blank lines and indentation, counts lines",
       " a\n\n\t b\r\n\r\nc\rd\r",
       {{" a", 1}, {"b", 3}, {"c\rd", 5}}},
      {"empty input is one empty line", "", {{"", 1}}},
      {"last line without newline", "a\nb", {{"a", 1}, {"b", 2}}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_lines(c.input), c.lines) << c.what;
}

std::vector<std::string> entries(const std::string& registry) {
  RegistryScanner scan(registry);
  RegistryEntry e;
  std::vector<std::string> seen;
  // An entry is written as name=code@line:code_line, with " cut" added if it is not complete, so
  // one string comparison covers all its fields.
  while (scan.next(e))
    seen.push_back(std::string(e.name) + "=" + std::string(e.code) + "@" +
                   std::to_string(e.line) + ":" + std::to_string(e.code_line) +
                   (e.complete ? "" : " cut"));
  return seen;
}

TEST(RegistryScanner, WalksEntriesAsTheLookupMeetsThem) {
  const struct {
    const char* what;
    const char* registry;
    std::vector<std::string> entries;
  } cases[] = {
      {"entries across lines, the last cut short",
       "x .define A 1\n.define\nB\n2 .define",
       {"A=1@1:1", "B=2@2:4", "=@4:4 cut"}},
      {"the code word may start the next entry",
       ".define A .define B 5",
       {"A=.define@1:1", "B=5@1:1"}},
      {"a name without code is cut short", ".define A\n", {"A=@1:2 cut"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(entries(c.registry), c.entries) << c.what;
}

}  // namespace
