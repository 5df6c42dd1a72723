// What the language server needs of the protocol apart from the linter:
// the framing of messages, file URIs, and positions counted in the
// encoding the client and server agreed on.
#ifndef TARVEX_LINT_LSP_PROTOCOL_H
#define TARVEX_LINT_LSP_PROTOCOL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

enum class FrameRead { kMessage, kEnd, kTooLarge, kBadHeader };
struct Frame {
  FrameRead what = FrameRead::kEnd;
  std::string body;
  std::size_t size = 0;  // as the header gave it
};
// The next message of `in`: kEnd at the end of the input, also one that
// cuts a message short; kTooLarge after skipping a body over `limit`;
// kBadHeader for headers that give no length, after which nothing can be
// read.
Frame read_frame(std::FILE* in, std::size_t limit);
// Writes one message with its header; false when it could not be written.
bool write_frame(std::FILE* out, std::string_view body);

// The path of a file: URI, percent-decoded; empty for any other URI.
std::string uri_to_path(std::string_view uri);
// The file: URI of an absolute path.
std::string path_to_uri(const std::string& path);

// How a position's character counts: bytes of UTF-8, or UTF-16 code units,
// where a byte that begins no valid UTF-8 sequence counts as one U+FFFD.
enum class Encoding { kUtf8, kUtf16 };
// The characters of `line` before byte `bytes`.
std::uint32_t units_before(std::string_view line, std::size_t bytes,
                           Encoding enc);
// The byte where character `units` of `line` starts, or the line's end.
std::size_t byte_at(std::string_view line, std::uint32_t units, Encoding enc);

// Line `line` (0-based) of `text`, without its newline or carriage return;
// empty past the end.
std::string_view line_of(std::string_view text, std::size_t line);

#endif  // TARVEX_LINT_LSP_PROTOCOL_H
