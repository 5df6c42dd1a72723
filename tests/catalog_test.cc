// The catalogue: its decoding of message texts, its check of UTF-8, what
// its template writer makes of colliding texts and of names it cannot write,
// and the digest behind the journal catalogue's identifiers.
#include "catalog.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sha1.h"

namespace {

TEST(LiteralText, DecodesAsACompilerDoes) {
  const struct {
    const char* what;
    std::string written;
    std::optional<std::string> text;
  } cases[] = {
      {"plain", "\"file %s not found\"", "file %s not found"},
      {"letter escapes", "\"\\a\\b\\f\\n\\r\\t\\v\\\\\\\"\\'\\?\"",
       "\a\b\f\n\r\t\v\\\"'?"},
      {"unknown escape keeps the character", "\"100\\% \\q\"", "100% q"},
      {"\\e and \\E are ESC", "\"\\e[1m\\E[0m\"", "\x1B[1m\x1B[0m"},
      {"octal takes at most three digits", "\"\\1012\"", "A2"},
      {"octal stops at a digit that is not octal", "\"\\18\"", "\0018"},
      {"hex takes every digit", "\"\\x00041g\"", "Ag"},
      {"hex without digits is refused", "\"a\\xg\"", std::nullopt},
      {"hex past a char is refused", "\"\\x4142\"", std::nullopt},
      {"hex past 32 bits is refused, not wrapped", "\"\\x100000041\"",
       std::nullopt},
      {"octal up to 377", "\"\\377\"", "\xFF"},
      {"octal past a char is refused", "\"\\400\"", std::nullopt},
      {"bytes that are not UTF-8 are kept", "\"caf\xE9\"", "caf\xE9"},
      {"universal names in UTF-8", "\"\\u00e9\\u20ac\\U0001F600\"",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"each literal decoded before the join", "\"\\x1\" \"2\"",
       "\x01"
       "2"},
      {"blanks around and between", " \t\"a\" \t \"\" \"b\"\t ", "ab"},
      {"a NUL ends the text", "\"ab\\0cd\"", "ab"},
      {"empty literal", "\"\"", ""},
      {"macro", "MSG_MACRO", std::nullopt},
      {"nothing", "  ", std::nullopt},
      {"unterminated", "\"abc", std::nullopt},
      {"escaped closing quote", "\"abc\\\"", std::nullopt},
      {"backslash at the end", "\"abc\\", std::nullopt},
      {"text after the literal", "\"abc\" x", std::nullopt},
      {"literal after a macro", "X \"abc\"", std::nullopt},
      {"a carriage return inside", "\"a\rb\"", std::nullopt},
      {"a universal name of a basic character", "\"\\u0041\"", std::nullopt},
      {"a surrogate", "\"ok\" \"\\uD800\"", std::nullopt},
      {"a universal name cut short", "\"\\u00e\"", std::nullopt},
      {"past the last code point", "\"\\U00110000\"", std::nullopt},
      {"the three basic characters C99 allows", "\"\\u0024\\u0040\\u0060\"",
       "$@`"},
      {"an escaped backslash before u", "\"\\\\u0041\"", "\\u0041"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(literal_text(c.written), c.text) << c.what;
}

TEST(Utf8Sequence, TakesOnlyWellFormedSequences) {
  const struct {
    const char* what;
    std::string bytes;
    std::size_t len;
  } cases[] = {
      {"ASCII", "a", 1},
      {"two bytes", "\xC3\xA9", 2},
      {"three bytes", "\xE2\x82\xAC", 3},
      {"four bytes", "\xF0\x9F\x98\x80", 4},
      {"lone continuation byte", "\x80", 0},
      {"overlong two bytes", "\xC0\xAF", 0},
      {"overlong three bytes", "\xE0\x80\xAF", 0},
      {"surrogate", "\xED\xA0\x80", 0},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 0},
      {"Latin-1 letter", "\xE9t", 0},
      {"cut short by the end", "\xE2\x82", 0},
      {"cut short by ASCII",
       "\xE2"
       "a\xAC",
       0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(utf8_sequence(c.bytes, 0), c.len) << c.what;
}

TEST(CEscapeLetter, IsTheInverseOfTheDecoding) {
  for (int ch = 1; ch < 128; ++ch) {
    char c = static_cast<char>(ch);
    char letter = c_escape_letter(c);
    if (letter == '\0') continue;
    std::string written = std::string("\"\\") + letter + "\"";
    EXPECT_EQ(literal_text(written), std::string(1, c)) << ch;
  }
  EXPECT_EQ(c_escape_letter('\n'), 'n');
  EXPECT_EQ(c_escape_letter('"'), '"');
  EXPECT_EQ(c_escape_letter('\''), '\0');
  EXPECT_EQ(c_escape_letter('a'), '\0');
}

// What the report was handed, one "path:line: text" per diagnostic.
class Collected : public DiagnosticWriter {
 public:
  void diagnostic(const std::string& path, const Diagnostic& d) override {
    lines += path + ":" + std::to_string(d.at.line) + ": " + d.text + "\n";
  }
  void dropped(const std::string&, std::size_t) override {}
  void finish() override {}
  std::string lines;
};

// A '#:' line ends at a newline, so a file whose name holds one cannot be
// named in a template: the format's check reports it as an error, before
// anything is written. JSON and Markdown escape the newline.
TEST(Pot, RefusesAFileNameWithANewline) {
  Catalog catalog;
  CatalogFacility& f = catalog.facilities.emplace_back();
  f.name = "Net";
  f.prefix = "N_";
  f.file = "a\nb.err";
  f.errors.push_back({"DOWN", 0, -2, "ERROR", true, "", "\"down\"",
                      std::string_view("down"), 3});
  std::size_t errors = report.errors();
  check_pot(catalog);
  EXPECT_EQ(report.errors(), errors + 1);
  Collected seen;
  report.print(seen);
  EXPECT_EQ(seen.lines,
            "a\nb.err:0: the file name 'a\\nb.err' cannot be written in a "
            "gettext template: the line naming a use's place would end at its "
            "newline\n");
  std::string json;
  write_json(json, catalog);
  EXPECT_NE(json.find("\"file\": \"a\\nb.err\""), std::string::npos) << json;
  std::string page;
  write_markdown(page, catalog);
  EXPECT_NE(page.find("## Net (facility 0, a<br>b.err)"), std::string::npos)
      << page;
}

// Two texts each used twice, interleaved, are two entries, each with its
// own two uses, in the order the texts are first used.
TEST(Pot, GathersTheUsesOfEachText) {
  const std::string first = "text b";
  const std::string second = "text a";
  Catalog catalog;
  CatalogFacility& f = catalog.facilities.emplace_back();
  f.prefix = "C_";
  f.file = "c.err";
  const std::string* texts[] = {&first, &second, &first, &second};
  const char* names[] = {"A", "B", "C", "D"};
  for (int i = 0; i < 4; ++i)
    f.errors.push_back({names[i], i, 0, "SUCCESS", true, "", "\"\"", *texts[i],
                        static_cast<LineNo>(i + 3)});
  std::string out;
  write_pot(out, catalog);
  std::string entries = out.substr(out.find("\n\n#. "));
  EXPECT_EQ(entries,
            "\n\n#. C_A, argument word \"\"\n#. C_C, argument word \"\"\n"
            "#: c.err:3\n#: c.err:5\nmsgid \"" +
                first +
                "\"\nmsgstr \"\"\n"
                "\n#. C_B, argument word \"\"\n#. C_D, argument word \"\"\n"
                "#: c.err:4\n#: c.err:6\nmsgid \"" +
                second + "\"\nmsgstr \"\"\n");
}

// gettext parts a msgid from its context with the byte 4, and msgfmt
// refuses a msgid that holds one: such a text, like one that is no UTF-8,
// has no entry, and the texts beside it keep theirs.
TEST(Pot, LeavesOutTextsGettextCannotTake) {
  Catalog catalog;
  CatalogFacility& f = catalog.facilities.emplace_back();
  f.prefix = "C_";
  f.file = "c.err";
  const char* texts[] = {"before", "end\004of text", "caf\xE9", "after"};
  for (int i = 0; i < 4; ++i)
    f.errors.push_back({"E", i, 0, "SUCCESS", true, "", "\"\"",
                        std::string_view(texts[i]),
                        static_cast<LineNo>(i + 3)});
  std::string out;
  write_pot(out, catalog);
  std::string entries = out.substr(out.find("\n\n#. "));
  EXPECT_EQ(entries,
            "\n\n#. C_E, argument word \"\"\n#: c.err:3\nmsgid \"before\"\n"
            "msgstr \"\"\n\n#. C_E, argument word \"\"\n#: c.err:6\n"
            "msgid \"after\"\nmsgstr \"\"\n");
}

}  // namespace

namespace {

std::string hex(const std::array<unsigned char, 20>& digest) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : digest) {
    out += HEX[c >> 4];
    out += HEX[c & 15];
  }
  return out;
}

// The vectors of FIPS 180 and RFC 3174; each is also fed in pieces whose
// ends fall short of, on and past a block's.
TEST(Sha1, GivesTheStandardDigests) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      // The longest message whose 1 bit and length fit in its last block.
      {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmn"
       "hijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "a49b2446a02c645bf419f995b67091253a04a259"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.substr(0, 20));
    Sha1 whole;
    whole.add(c.message);
    EXPECT_EQ(hex(whole.finish()), c.digest);
    for (std::size_t piece : {1, 63, 64, 65}) {
      Sha1 pieces;
      for (std::size_t i = 0; i < c.message.size(); i += piece)
        pieces.add(std::string_view(c.message).substr(i, piece));
      EXPECT_EQ(hex(pieces.finish()), c.digest) << "in pieces of " << piece;
    }
  }
}

// The identifiers were worked out apart, with Python's uuid.uuid5() under
// the same namespace; a NUL between the names keeps "A" + "BC" from "AB" +
// "C".
TEST(MessageId, IsAVersion5UuidOfBothNames) {
  EXPECT_EQ(message_id("FileIO", "FIO_NOTFOUND"),
            "3f512b740a435f56ae08057606fcb6c3");
  EXPECT_EQ(message_id("A", "BC"), "bb783e5c414e57fa9ce664e936452492");
  EXPECT_EQ(message_id("AB", "C"), "b43ff193f8375abea030873ebae50eeb");
}

}  // namespace
