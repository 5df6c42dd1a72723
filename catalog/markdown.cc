// --format=markdown: a reference page of every code, for documentation.
#include <cstdint>
#include <optional>
#include <string>

#include "catalog.h"

namespace {

const std::string_view kReplacement = "\xEF\xBF\xBD";

// What a byte of text in a table cell or heading needs: most go as they are.
enum : unsigned char { kPlain, kMarkup, kControl, kNewline, kHigh };

struct MarkdownBytes {
  unsigned char of[256] = {};
  constexpr MarkdownBytes() {
    for (int c = 0; c < 0x20; ++c) of[c] = kControl;
    of[static_cast<unsigned char>('\t')] = kPlain;
    of[static_cast<unsigned char>('\n')] = kNewline;
    of[0x7F] = kControl;
    for (const char* m = "\\`*_[]<>|~&#"; *m != '\0'; ++m)
      of[static_cast<unsigned char>(*m)] = kMarkup;
    for (int c = 0x80; c < 0x100; ++c) of[c] = kHigh;
  }
};
constexpr MarkdownBytes kMarkdown;

// Whether the eight bytes at p go as they are.
bool eight_plain(const char* p) {
  unsigned char kinds = kPlain;
  for (int i = 0; i < 8; ++i)
    kinds |= kMarkdown.of[static_cast<unsigned char>(p[i])];
  return kinds == kPlain;
}

// What a cell of the table is made in once, to be kept for the lines that
// have it.
struct StringOut {
  std::string& to;
  void put(std::string_view s) { to.append(s); }
  void put(char c) { to += c; }
};

// And what a cell is made in where it goes straight into its row, at a place
// with room for it.
struct PointerOut {
  char* at;
  void put(std::string_view s) { at += s.copy(at, s.size()); }
  void put(char c) { *at++ = c; }
};

// A control character shows as its octal escape, as C would write it; the
// backslash is itself escaped, so that the page shows it.
template <class Out>
void put_control(Out& out, unsigned char byte) {
  const char octal[] = {'\\', '\\', static_cast<char>('0' + (byte >> 6)),
                        static_cast<char>('0' + ((byte >> 3) & 7)),
                        static_cast<char>('0' + (byte & 7))};
  out.put(std::string_view(octal, sizeof octal));
}

// Text in a table cell or heading: what Markdown would take for markup is
// escaped, a newline becomes a line break, another control character its
// escape, and a byte that begins no UTF-8 sequence stands for U+FFFD. What
// needs none of that goes in runs.
template <class Out>
void put_text(Out& out, std::string_view s) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (s.size() - i >= 8 && eight_plain(s.data() + i)) {
      i += 8;
      continue;
    }
    unsigned char kind = kMarkdown.of[static_cast<unsigned char>(s[i])];
    std::size_t len = 1;
    if (kind == kPlain || (kind == kHigh && (len = utf8_sequence(s, i)) > 0)) {
      i += len;
      continue;
    }
    out.put(s.substr(plain, i - plain));
    auto byte = static_cast<unsigned char>(s[i]);
    if (kind == kHigh) {
      out.put(kReplacement);
    } else if (kind == kNewline) {
      out.put("<br>");
    } else if (kind == kControl) {
      put_control(out, byte);
    } else {
      out.put('\\');
      out.put(static_cast<char>(byte));
    }
    plain = ++i;
  }
  out.put(s.substr(plain));
}

template <class Out>
void put_code_part(Out& out, std::string_view s) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '|' && s[i] != '\n') continue;
    out.put(s.substr(plain, i - plain));
    out.put(s[i] == '|' ? "\\|" : " ");
    plain = i + 1;
  }
  out.put(s.substr(plain));
}

// A code span of `s` and then `more`; a '|' in it would still end the table
// cell.
template <class Out>
void put_code(Out& out, std::string_view s, std::string_view more = {}) {
  bool ticks = s.find('`') != std::string_view::npos ||
               more.find('`') != std::string_view::npos;
  out.put(ticks ? "`` " : "`");
  put_code_part(out, s);
  put_code_part(out, more);
  out.put(ticks ? " ``" : "`");
}

// The message cell: the text, or the macro that stands for it.
template <class Out>
void put_message(Out& out, const CatalogError& e) {
  if (e.text)
    put_text(out, *e.text);
  else
    put_code(out, e.written.substr(0, e.written.find_last_not_of(" \t") + 1));
}

// Whether no byte of the eight of `x` would end a code span or its cell: no
// backtick, '|' or newline. With the high bits cleared each byte is below
// 0x80, so that the high bit of (y ^ c) + 0x7F is set, within its byte,
// where y != c; a byte with its high bit set is none of them.
bool code_plain(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  std::uint64_t y = x & ~kHighs;
  std::uint64_t good = (((y ^ ('`' * kOnes)) + 0x7F * kOnes) &
                        ((y ^ ('|' * kOnes)) + 0x7F * kOnes) &
                        ((y ^ ('\n' * kOnes)) + 0x7F * kOnes)) |
                       x;
  return (good & kHighs) == kHighs;
}

// The cells of a facility's rows that stay the same from row to row are made
// once: the code span's start with the prefix, the severity of a directive's
// lines and the message of a run of lines that write it the same. A row is
// made in one piece of the document where the bound of its size fits in one
// and its name needs nothing done to it in a code span.
class Rows {
 public:
  explicit Rows(std::string_view prefix)
      : plain_prefix_(prefix.find_first_of("`|\n") == std::string_view::npos) {
    prefix_.assign("`" + std::string(prefix));
  }
  void put(Document& out, const CatalogError& e) {
    if (e.severity_word.data() != severity_of_.data()) new_severity(e);
    bool keep = plain_prefix_ && e.written.size() <= kKeptMost &&
                keep_message(e);
    // A byte of the text takes at most five in the cell, one of a macro two.
    std::size_t message_room =
        keep ? message_.size()
             : 5 * (e.text ? e.text->size() : e.written.size()) + 8;
    std::size_t room = kRowRoom + prefix_.size() + e.name.size() +
                       severity_.size() + message_room;
    if (plain_prefix_ && room <= Document::kReserveMost) {
      char* p = out.reserve(room);
      p = put_fixed(p, "| ");
      p = code_.put_at(p, e.code);
      p = put_fixed(p, " | ");
      p = prefix_.put_at(p);
      char* end = Document::copy_plain(
          p, e.name, [](std::uint64_t word) { return code_plain(word); });
      if (end != nullptr) {
        p = put_fixed(end, "` | ");
        p = severity_.put_at(p);
        p = put_fixed(p, " | ");
        if (keep) {
          p = message_.put_at(p);
        } else {
          PointerOut to{p};
          put_message(to, e);
          p = to.at;
        }
        p = put_fixed(p, " |\n");
        out.commit(p);
        return;
      }
    }
    put_in_pieces(out, e, keep);
  }

 private:
  // More than the fixed text of a row, its code and the slack of its copied
  // pieces.
  static constexpr std::size_t kRowRoom = 160;
  // A message cell is made once for a run of lines that write it the same,
  // from the run's second line on, unless it is too long to keep; a cell
  // unlike the line before's is made in its row.
  static constexpr std::size_t kKeptMost = 4096;
  // Whether message_ holds the cell for this line, as it does where the
  // text is that of the line before.
  bool keep_message(const CatalogError& e) {
    switch (run_.next(e)) {
      case TextRun::kKept:
        return true;
      case TextRun::kRemake: {
        made_.clear();
        StringOut to{made_};
        put_message(to, e);
        message_.assign(made_);
        return true;
      }
      case TextRun::kOther:
        break;
    }
    return false;
  }
  void new_severity(const CatalogError& e) {
    severity_of_ = e.severity_word;
    severity_.assign(e.severity_named ? std::string(e.severity_word)
                                      : std::to_string(e.severity));
  }
  // A row too long for one piece, or with a name that needs escapes.
  void put_in_pieces(Document& out, const CatalogError& e, bool kept) {
    out.put("| ");
    out.put(code_.digits(e.code));
    out.put(" | ");
    put_code(out, e.prefix, e.name);
    out.put(" | ");
    out.put(severity_.view());
    out.put(" | ");
    if (kept)
      out.put(message_.view());
    else
      put_message(out, e);
    out.put(" |\n");
  }
  bool plain_prefix_;
  Document::Piece prefix_;  // the code span's tick included
  RisingNumber code_;
  std::string_view severity_of_;
  Document::Piece severity_;
  TextRun run_;
  std::string made_;
  Document::Piece message_;
};

void put_facility(Document& out, const CatalogFacility& f) {
  out.put("## ");
  put_text(out, f.name);
  out.put(" (facility ");
  out.put_number(f.code);
  out.put(", ");
  put_text(out, f.file);
  out.put(")\n\n");
  out.put("| Code | Name | Severity | Message |\n");
  out.put("| ---: | --- | --- | --- |\n");
  std::string scratch;
  Rows rows(f.prefix);
  f.each(scratch,
         [&](const CatalogError& e) { rows.put(out, e); });
}

}  // namespace

void write_markdown(Document& out, const Catalog& catalog) {
  for (std::size_t i = 0; i < catalog.facilities.size(); ++i) {
    if (i > 0) out.put("\n");
    put_facility(out, catalog.facilities[i]);
  }
}
