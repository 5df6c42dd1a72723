// The one JSON reader of the linter's library: strict RFC 8259, read in
// pieces and checked as it comes, within a stated size, for the baseline
// check and whatever else reads JSON.
#ifndef TARVEX_LINT_JSONREAD_H
#define TARVEX_LINT_JSONREAD_H

#include <cstddef>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "lint.h"

// A JSON value of a document (JsonDocument), kept whole: a catalogue of a
// few thousand codes, read once. Its strings are views into the document.
struct Json {
  enum class Type { kNull, kBoolean, kNumber, kString, kArray, kObject };
  Type type = Type::kNull;
  std::string_view text;    // a string's value, a number or word as written
  std::string_view key;     // the name of an object's field, for its value
  std::vector<Json> items;  // an array's items, an object's values in order
  std::size_t offset = 0;   // where it starts in the text
  std::size_t end = 0;      // one past where it ends
  LineNo line = 1;

  // The field `key` of an object, or null.
  const Json* member(std::string_view key) const;
};

// A document read whole and the values in it, which view its text or, for a
// string that holds an escape, the string decoded. Moved, its values still
// hold: none of its storage is held in place of its own.
struct JsonDocument {
  std::vector<char> text;
  // The text as it was before it outgrew its room, where a value's string
  // may still be seen.
  std::vector<std::vector<char>> earlier;
  std::deque<std::string> decoded;
  Json root;

  std::string_view view() const { return {text.data(), text.size()}; }
};

// The most a document may hold: 1 GiB, some 1,700 times the catalogue of a
// full facility of 4,096 codes. A larger one is refused when the reader
// reaches its end, without being held whole.
constexpr std::size_t JSON_SIZE_LIMIT = std::size_t{1} << 30;

// "line:column" of the byte at `offset` of `text`, which is on `line`; the
// column counted in characters from 1.
std::string place_of(std::string_view text, std::size_t offset, LineNo line);

// Why a document could not be read: the place ("line:column", "" for none)
// and what is wrong there.
struct JsonProblem {
  std::string place;
  std::string what;
};

// Reads one document from `in` in pieces, each checked as UTF-8 before it is
// parsed, so that a byte that can neither begin nor continue a document (the
// NUL of /dev/zero) ends the reading at once.
bool read_json(std::FILE* in, JsonDocument& out, JsonProblem& problem,
               std::size_t limit = JSON_SIZE_LIMIT);
// The same for a document held in memory.
bool read_json(std::string_view in, JsonDocument& out, JsonProblem& problem);

#endif  // TARVEX_LINT_JSONREAD_H
