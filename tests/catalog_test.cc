// The catalogue's decoding of message texts and its check of UTF-8.
#include "catalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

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
      {"octal takes at most three digits", "\"\\1012\"", "A2"},
      {"octal stops at a digit that is not octal", "\"\\18\"", "\0018"},
      {"hex takes every digit, the low byte counts", "\"\\x00041g\"", "Ag"},
      {"hex without digits is a NUL", "\"a\\xg\"", "a"},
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
  };
  for (const auto& c : cases)
    EXPECT_EQ(literal_text(c.written), c.text) << c.what;
}

// The search for the closing quote goes eight bytes at a time: an escape or
// a stray quote is found at every place of texts on either side of a word.
TEST(LiteralText, FindsEscapesAndQuotesAtEveryPlace) {
  for (std::size_t len = 0; len <= 24; ++len) {
    EXPECT_EQ(literal_text("\"" + std::string(len, 'a') + "\""),
              std::string(len, 'a'))
        << len;
    for (std::size_t at = 0; at <= len; ++at) {
      std::string before(at, 'a');
      std::string after(len - at, 'b');
      EXPECT_EQ(literal_text("\"" + before + "\\n" + after + "\""),
                before + "\n" + after)
          << len << " " << at;
      EXPECT_EQ(literal_text("\"" + before + "\"" + after + "x\""), std::nullopt)
          << len << " " << at;
    }
  }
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

}  // namespace

// Each number of a sequence as to_chars writes it, whether it is carried on
// from the one before or made afresh: carries through nines, steps at the
// largest carried, one past it, falls, negatives and the ends of the type.
TEST(RisingNumber, WritesEveryNumberAsToCharsDoes) {
  const long long kMax = std::numeric_limits<long long>::max();
  const long long kMin = std::numeric_limits<long long>::min();
  const std::vector<long long> sequence = {
      0,    1,    9,    10,   99,   100,  998,  1003, 1999, 2999, 4000,
      4000, 3,    -5,   -4,   7,    999,  1999, 3000, 99999999, 100000000,
      kMax - 1000, kMax, kMin, kMin + 1, 0, 5000, 5001};
  RisingNumber number;
  for (long long v : sequence) {
    EXPECT_EQ(number.digits(v), std::to_string(v)) << v;
  }
  // put_at copies a fixed room past the digits; only the digits count.
  RisingNumber placed;
  for (long long v : sequence) {
    char room[RisingNumber::kRoom + 8];
    std::memset(room, '#', sizeof room);
    char* end = placed.put_at(room, v);
    EXPECT_EQ(std::string(room, end), std::to_string(v)) << v;
  }
}

// Pieces of every length up to five words, with a byte the test refuses at
// every place or nowhere: a plain piece is copied exactly, nothing past it
// is written, and a refused byte anywhere refuses the piece.
TEST(DocumentCopyPlain, CopiesOrRefusesAtEveryLengthAndPlace) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  auto no_x = [](std::uint64_t w) {
    std::uint64_t v = w ^ ('x' * kOnes);
    return ((v - kOnes) & ~v & kHighs) == 0;
  };
  for (std::size_t len = 0; len <= 40; ++len) {
    for (std::size_t bad = 0; bad <= len; ++bad) {
      std::string piece(len, 'a');
      for (std::size_t k = 0; k < len; ++k)
        piece[k] = static_cast<char>('a' + k % 26 == 'x' ? 'y' : 'a' + k % 26);
      if (bad < len) piece[bad] = 'x';
      std::string out(len + 16, '#');
      char* end = Document::copy_plain(out.data(), piece, no_x);
      if (bad < len) {
        EXPECT_EQ(end, nullptr) << len << " " << bad;
        continue;
      }
      ASSERT_NE(end, nullptr) << len;
      EXPECT_EQ(end, out.data() + len) << len;
      EXPECT_EQ(out.substr(0, len), piece) << len;
      EXPECT_EQ(out.substr(len), std::string(16, '#')) << len;
    }
  }
}

// A kept piece is copied in blocks of its slack: what lands at p is the
// piece, whatever its length against the block.
TEST(DocumentPiece, PutsItsBytesWhateverTheLength) {
  for (std::size_t len = 0; len <= 3 * Document::Piece::kSlack + 1; ++len) {
    std::string bytes;
    for (std::size_t k = 0; k < len; ++k)
      bytes += static_cast<char>('A' + k % 26);
    Document::Piece piece;
    piece.assign(bytes);
    EXPECT_EQ(piece.view(), bytes);
    std::string out(len + Document::Piece::kSlack, '#');
    char* end = piece.put_at(out.data());
    EXPECT_EQ(end, out.data() + len);
    EXPECT_EQ(out.substr(0, len), bytes) << len;
  }
}
