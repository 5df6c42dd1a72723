// --format=json: the catalogue as one JSON document, for tools.
#include <algorithm>
#include <string>

#include "catalog.h"

namespace {

// What a byte of a JSON string needs: most go as they are.
enum : unsigned char { kPlain, kEscape, kHigh };

struct JsonBytes {
  unsigned char of[256] = {};
  constexpr JsonBytes() {
    for (int c = 0; c < 0x20; ++c) of[c] = kEscape;
    of[static_cast<unsigned char>('"')] = kEscape;
    of[static_cast<unsigned char>('\\')] = kEscape;
    of[0x7F] = kEscape;
    for (int c = 0x80; c < 0x100; ++c) of[c] = kHigh;
  }
};
constexpr JsonBytes kJson;

// Whether none of the eight bytes of `x` needs more than a copy: none at or
// above 0x7F, below 0x20, a quote or a backslash. With the high bits cleared
// each byte is below 0x80, so that the sums below stay within their bytes:
// the high bit of y + 0x60 is set where y >= 0x20, that of y + 1 where
// y == 0x7F, and that of (y ^ c) + 0x7F where y != c.
bool eight_plain(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  std::uint64_t y = x & ~kHighs;
  std::uint64_t good = (y + 0x60 * kOnes) & ~(y + kOnes) &
                       ((y ^ ('"' * kOnes)) + 0x7F * kOnes) &
                       ((y ^ ('\\' * kOnes)) + 0x7F * kOnes) & ~x;
  return (good & kHighs) == kHighs;
}

char* put_escaped_byte(char* p, unsigned char byte) {
  char letter = byte == '"'    ? '"'
                : byte == '\\' ? '\\'
                : byte == '\n' ? 'n'
                : byte == '\t' ? 't'
                : byte == '\r' ? 'r'
                               : '\0';
  *p++ = '\\';
  if (letter != '\0') {
    *p++ = letter;
    return p;
  }
  const char* hex = "0123456789abcdef";
  const char u[] = {'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
  std::memcpy(p, u, sizeof u);
  return p + sizeof u;
}

// s[i, end) escaped at p, which has room for six bytes each and a UTF-8
// sequence more; the place in s reached, past end where a sequence crosses
// it.
std::size_t escape(std::string_view s, std::size_t i, std::size_t end,
                   char*& p) {
  while (i < end) {
    std::uint64_t eight;
    if (end - i >= 8 && (std::memcpy(&eight, s.data() + i, 8), eight_plain(eight))) {
      std::memcpy(p, &eight, 8);
      p += 8;
      i += 8;
      continue;
    }
    auto byte = static_cast<unsigned char>(s[i]);
    switch (kJson.of[byte]) {
      case kPlain:
        *p++ = static_cast<char>(byte);
        ++i;
        break;
      case kEscape:
        p = put_escaped_byte(p, byte);
        ++i;
        break;
      default:
        // JSON text is UTF-8: a byte that begins no valid sequence stands
        // for U+FFFD, the replacement character.
        if (std::size_t len = utf8_sequence(s, i); len > 0) {
          std::memcpy(p, s.data() + i, len);
          p += len;
          i += len;
        } else {
          std::memcpy(p, "\\ufffd", 6);
          p += 6;
          ++i;
        }
    }
  }
  return i;
}

// Long strings go in pieces, so that the room asked for stays bounded.
void put_unquoted(Document& out, std::string_view s) {
  constexpr std::size_t kPiece = Document::kReserveMost / 6 - 8;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t end = std::min(s.size(), i + kPiece);
    char* p = out.reserve(6 * (end - i) + 8);
    i = escape(s, i, end, p);
    out.commit(p);
  }
}

void put_string(Document& out, std::string_view s) {
  out.put('"');
  put_unquoted(out, s);
  out.put('"');
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80;
  });
}

// s escaped at p, which has room for six bytes each and eight more; most
// pieces need no escape and are copied a word at a time.
inline char* put_escaped(char* p, std::string_view s) {
  if (char* end = Document::copy_plain(
          p, s, [](std::uint64_t word) { return eight_plain(word); }))
    return end;
  escape(s, 0, s.size(), p);
  return p;
}

// The pieces of an error's line that stay the same from line to line are
// escaped once: the severity of a directive's lines, the text of a run of
// lines that write it the same (from the run's second line on; a text unlike
// the line before's is escaped into its line), and the macro names' prefix
// where no UTF-8 sequence can run from it into a name. A line is made in one
// piece of the document where the bound of its size fits in one.
class ErrorLines {
 public:
  explicit ErrorLines(std::string_view prefix)
      : whole_names_(!is_ascii(prefix)) {
    std::string q = quoted(prefix);
    q.pop_back();
    prefix_.assign(q);
    // The name's room but for six bytes a byte of its own.
    name_room_ = whole_names_ ? 6 * prefix.size() + 8
                              : prefix_.size() + Document::Piece::kSlack + 8;
  }
  // `last` ends the list.
  void put(Document& out, const CatalogError& e, bool last) {
    if (e.severity_word.data() != severity_of_.data()) new_severity(e);
    bool keep =
        e.text && e.text->size() <= kKeptMost && keep_text(e);
    std::size_t text_room = !e.text ? 0
                            : keep  ? text_.size() + Document::Piece::kSlack
                                    : 6 * e.text->size() + 8;
    std::size_t room = kLineRoom + name_room_ + severity_.size() +
                       6 * (e.name.size() + e.args.size()) + text_room;
    if (room > Document::kReserveMost)
      return put_in_pieces(out, e, keep, last);
    char* p = out.reserve(room);
    p = put_fixed(p, "        {\"name\": ");
    p = put_name(p, e);
    p = put_fixed(p, ", \"code\": ");
    p = code_.put_at(p, e.code);
    p = put_fixed(p, ", \"severity\": ");
    p = severity_.put_at(p);
    p = put_fixed(p, ", \"args\": \"");
    p = put_escaped(p, e.args);
    p = put_fixed(p, "\", \"text\": ");
    if (!e.text) {
      p = put_fixed(p, "null");
    } else if (keep) {
      p = text_.put_at(p);
    } else {
      *p++ = '"';
      p = put_escaped(p, *e.text);
      *p++ = '"';
    }
    p = put_fixed(p, ", \"line\": ");
    p = line_.put_at(p, e.line);
    p = last ? put_fixed(p, "}\n") : put_fixed(p, "},\n");
    out.commit(p);
  }

 private:
  // More than the fixed text of a line, its two numbers and the slack of
  // its copied pieces.
  static constexpr std::size_t kLineRoom = 256;
  static std::string quoted(std::string_view s) {
    std::string q(6 * s.size() + 8, '\0');
    char* p = q.data();
    *p++ = '"';
    escape(s, 0, s.size(), p);
    *p++ = '"';
    q.resize(static_cast<std::size_t>(p - q.data()));
    return q;
  }
  // Whether text_ holds the text escaped for this line, as it does where
  // the text is that of the text line before.
  bool keep_text(const CatalogError& e) {
    switch (run_.next(e)) {
      case TextRun::kKept:
        return true;
      case TextRun::kRemake:
        text_.assign(quoted(*e.text));
        return true;
      case TextRun::kOther:
        break;
    }
    return false;
  }
  void new_severity(const CatalogError& e) {
    severity_of_ = e.severity_word;
    severity_.assign(e.severity_named ? quoted(e.severity_word)
                                      : std::to_string(e.severity));
  }
  char* put_name(char* p, const CatalogError& e) {
    if (whole_names_) {
      macro_.assign(e.prefix);
      macro_ += e.name;
      *p++ = '"';
      escape(macro_, 0, macro_.size(), p);
      *p++ = '"';
      return p;
    }
    p = prefix_.put_at(p);
    p = put_escaped(p, e.name);
    *p++ = '"';
    return p;
  }
  // A line too long for one piece.
  void put_in_pieces(Document& out, const CatalogError& e, bool keep,
                     bool last) {
    out.put("        {\"name\": ");
    if (whole_names_) {
      macro_.assign(e.prefix);
      macro_ += e.name;
      put_string(out, macro_);
    } else {
      out.put(prefix_.view());
      put_unquoted(out, e.name);
      out.put('"');
    }
    out.put(", \"code\": ");
    out.put(code_.digits(e.code));
    out.put(", \"severity\": ");
    out.put(severity_.view());
    out.put(", \"args\": ");
    put_string(out, e.args);
    out.put(", \"text\": ");
    if (!e.text)
      out.put("null");
    else if (keep)
      out.put(text_.view());
    else
      put_string(out, *e.text);
    out.put(", \"line\": ");
    out.put(line_.digits(e.line));
    out.put(last ? "}\n" : "},\n");
  }
  bool whole_names_;
  std::size_t name_room_;
  RisingNumber code_;
  RisingNumber line_;
  Document::Piece prefix_;  // opening quote included
  std::string macro_;
  std::string_view severity_of_;
  Document::Piece severity_;
  // A text is escaped once for a run of lines that write it the same,
  // unless it is too long to keep escaped.
  static constexpr std::size_t kKeptMost = 4096;
  TextRun run_;  // of the lines that have a text
  Document::Piece text_;
};

void put_errors(Document& out, const CatalogFacility& f) {
  if (f.size() == 0) {
    out.put("[]");
    return;
  }
  out.put("[\n");
  ErrorLines lines(f.prefix);
  std::string scratch;
  std::size_t left = f.size();
  f.each(scratch, [&](const CatalogError& e) {
    lines.put(out, e, --left == 0);
  });
  out.put("      ]");
}

void put_facility(Document& out, const CatalogFacility& f) {
  out.put("    {\n      \"name\": ");
  put_string(out, f.name);
  out.put(",\n      \"prefix\": ");
  put_string(out, f.prefix);
  out.put(",\n      \"code\": ");
  out.put_number(f.code);
  out.put(",\n      \"registry\": {\"file\": ");
  put_string(out, f.registry_file);
  out.put(", \"line\": ");
  out.put_number(f.registry_line);
  out.put("},\n      \"file\": ");
  put_string(out, f.file);
  out.put(",\n      \"errors\": ");
  put_errors(out, f);
  out.put("\n    }");
}

}  // namespace

void write_json(Document& out, const Catalog& catalog) {
  const std::vector<CatalogFacility>& facs = catalog.facilities;
  out.put("{\n  \"facilities\": [");
  for (std::size_t i = 0; i < facs.size(); ++i) {
    out.put(i == 0 ? "\n" : ",\n");
    put_facility(out, facs[i]);
  }
  out.put(facs.empty() ? "]\n}\n" : "\n  ]\n}\n");
}
