// The framing, URIs and position encodings of the language server.
#include "lsp_protocol.h"

#include <cctype>
#include <cstring>

#include "document.h"
#include "lint.h"

namespace {

// A header line longer than this is no header of the protocol.
constexpr std::size_t HEADER_LINE_LIMIT = 4096;
// Kept in lower case because the comparison folds only the incoming line; the colon is part of the
// match, so "Content-Length :" is not recognised.
constexpr char LENGTH_HEADER[] = "content-length:";

enum class LineRead { kLine, kEnd, kTooLong };

// Input that ends in the middle of a line gives kEnd, not a partial line. After kTooLong the rest
// of the line is still unread, so the caller cannot go on from there.
LineRead header_line(std::FILE* in, std::string& line) {
  line.clear();
  for (int c; (c = std::getc(in)) != EOF;) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return LineRead::kLine;
    }
    // Tested after the newline, so a line of exactly 4096 bytes, counting its carriage return,
    // still passes.
    if (line.size() == HEADER_LINE_LIMIT) return LineRead::kTooLong;
    line += static_cast<char>(c);
  }
  return LineRead::kEnd;
}

// The length a Content-Length header gives, saturated rather than wrapped,
// so that a huge one is over the limit; false when it is not a number.
bool length_value(std::string_view value, std::size_t& size) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
    value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
    value.remove_suffix(1);
  if (value.empty()) return false;
  size = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
    std::size_t digit = static_cast<std::size_t>(c - '0');
    // The division tests for overflow before multiplying. With a 64-bit size, 1844674407370955161
    // followed by 5 gives exactly SIZE_MAX, while a 6 saturates; once there, further digits keep
    // it there.
    size = size > (SIZE_MAX - digit) / 10 ? SIZE_MAX : size * 10 + digit;
  }
  return true;
}

bool is_length_header(const std::string& line) {
  constexpr std::size_t n = sizeof LENGTH_HEADER - 1;
  if (line.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(line[i])) != LENGTH_HEADER[i])
      return false;
  return true;
}

// Reads and drops `size` bytes; false at the end of the input.
bool skip_bytes(std::FILE* in, std::size_t size) {
  char buf[65536];
  while (size > 0) {
    std::size_t want = size < sizeof buf ? size : sizeof buf;
    std::size_t got = std::fread(buf, 1, want, in);
    // A short count is no failure, the loop just asks for the rest; only zero bytes means the end
    // or an error.
    if (got == 0) return false;
    size -= got;
  }
  return true;
}

// The UTF-16 units of the sequence at s[i], and its length in bytes.
std::pair<std::uint32_t, std::size_t> char_at(std::string_view s,
                                              std::size_t i) {
  std::size_t len = utf8_sequence(s, i);
  // Never a length of 0, or the loops that step through a line by it would not advance.
  if (len == 0) return {1, 1};
  // Four-byte sequences lie above U+FFFF and take a surrogate pair in UTF-16; shorter ones take
  // one unit.
  return {len == 4 ? 2u : 1u, len};
}

}  // namespace

Frame read_frame(std::FILE* in, std::size_t limit) {
  Frame frame;
  bool have_length = false;
  bool any = false;
  for (std::string line;;) {
    LineRead r = header_line(in, line);
    // `what` starts as kEnd, so returning the frame untouched reports the end of the input.
    if (r == LineRead::kEnd) return frame;
    if (r == LineRead::kTooLong)
      return frame.what = FrameRead::kBadHeader, frame;
    if (line.empty()) {
      if (!any) continue;  // blank lines between messages
      break;
    }
    any = true;
    // Other headers are read and ignored. If the length is given twice, the later one counts.
    if (is_length_header(line)) {
      have_length = length_value(
          std::string_view(line).substr(sizeof LENGTH_HEADER - 1), frame.size);
      if (!have_length) return frame.what = FrameRead::kBadHeader, frame;
    }
  }
  if (!have_length) return frame.what = FrameRead::kBadHeader, frame;
  // Must come before the resize below, so that a client's number alone cannot make the server
  // allocate more than `limit`.
  if (frame.size > limit) {
    frame.what =
        skip_bytes(in, frame.size) ? FrameRead::kTooLarge : FrameRead::kEnd;
    return frame;
  }
  frame.body.resize(frame.size);
  if (std::fread(frame.body.data(), 1, frame.size, in) != frame.size)
    return frame.body.clear(), frame;
  frame.what = FrameRead::kMessage;
  return frame;
}

bool write_frame(std::FILE* out, std::string_view body) {
  std::string head =
      "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  // The flush matters: a client waiting for this answer would otherwise not see what is still in
  // the stream's buffer.
  return std::fwrite(head.data(), 1, head.size(), out) == head.size() &&
         std::fwrite(body.data(), 1, body.size(), out) == body.size() &&
         std::fflush(out) == 0;
}

// "file:///C:/dir" names C:/dir; "file://host/share" a UNC path.
std::string uri_to_path(std::string_view uri) {
  constexpr std::string_view SCHEME = "file://";
  if (uri.substr(0, SCHEME.size()) != SCHEME) return "";
  uri.remove_prefix(SCHEME.size());
  std::string path;
  if (!uri.empty() && uri.front() != '/') path = "//";
  for (std::size_t i = 0; i < uri.size(); ++i) {
    int hi = i + 1 < uri.size() ? hex_digit(uri[i + 1]) : -1;
    int lo = i + 2 < uri.size() ? hex_digit(uri[i + 2]) : -1;
    // "%41" becomes 4 * 16 + 1 = 65, 'A'. A '%' without two hex digits after it stays as it is,
    // and decoded text is not decoded again: "%2541" gives "%41".
    if (uri[i] == '%' && hi >= 0 && lo >= 0) {
      path += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      path += uri[i];
    }
  }
  // Tested on the decoded path, so "/c%3A/dir" also loses its leading slash and gives "c:/dir".
  bool drive = path.size() >= 3 && path[0] == '/' && path[2] == ':' &&
               std::isalpha(static_cast<unsigned char>(path[1])) != 0;
  return drive ? path.substr(1) : path;
}

std::string path_to_uri(const std::string& path) {
  return path_uri({path, false});
}

std::uint32_t units_before(std::string_view line, std::size_t bytes,
                           Encoding enc) {
  if (bytes > line.size()) bytes = line.size();
  if (enc == Encoding::kUtf8) return static_cast<std::uint32_t>(bytes);
  std::uint32_t units = 0;
  // A character is counted whole even when `bytes` ends inside it: 2 bytes into a four-byte
  // sequence gives 2 units.
  for (std::size_t i = 0; i < bytes;) {
    auto [u, len] = char_at(line, i);
    units += u;
    i += len;
  }
  return units;
}

// A position inside a surrogate pair means the character it belongs to.
std::size_t byte_at(std::string_view line, std::uint32_t units, Encoding enc) {
  if (enc == Encoding::kUtf8) return units < line.size() ? units : line.size();
  std::size_t i = 0;
  for (std::uint32_t seen = 0; i < line.size();) {
    auto [u, len] = char_at(line, i);
    // For "a", a four-byte character and "b", unit 2 falls inside the pair: 1 + 2 > 2 stops at
    // byte 1, while unit 3 gives byte 5.
    if (seen + u > units) break;
    seen += u;
    i += len;
  }
  return i;
}

// The result points into `text` and must not outlive it. Each call scans from the start of the
// text, so its cost grows with `line`.
std::string_view line_of(std::string_view text, std::size_t line) {
  std::size_t start = 0;
  for (std::size_t n = 0; n < line; ++n) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) return {};
    start = nl + 1;
  }
  // After a final newline `start` equals the size, which substr allows, giving an empty last line.
  std::string_view rest = text.substr(start);
  rest = rest.substr(0, rest.find('\n'));
  if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
  return rest;
}
