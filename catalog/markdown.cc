// --format=markdown: a reference page of every code, for documentation.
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

// A control character shows as its octal escape, as C would write it; the
// backslash is itself escaped, so that the page shows it.
void put_control(Document& out, unsigned char byte) {
  char* p = out.reserve(5);
  const char octal[] = {'\\', '\\', static_cast<char>('0' + (byte >> 6)),
                        static_cast<char>('0' + ((byte >> 3) & 7)),
                        static_cast<char>('0' + (byte & 7))};
  std::memcpy(p, octal, sizeof octal);
  out.commit(p + sizeof octal);
}

// Text in a table cell or heading: what Markdown would take for markup is
// escaped, a newline becomes a line break, another control character its
// escape, and a byte that begins no UTF-8 sequence stands for U+FFFD. What
// needs none of that goes in runs.
void put_text(Document& out, std::string_view s) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < s.size();) {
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

void put_code_part(Document& out, std::string_view s) {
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
void put_code(Document& out, std::string_view s, std::string_view more = {}) {
  bool ticks = s.find('`') != std::string_view::npos ||
               more.find('`') != std::string_view::npos;
  out.put(ticks ? "`` " : "`");
  put_code_part(out, s);
  put_code_part(out, more);
  out.put(ticks ? " ``" : "`");
}

void put_row(Document& out, const CatalogError& e, RisingNumber& code) {
  out.put("| ");
  out.put(code.digits(e.code));
  out.put(" | ");
  put_code(out, e.prefix, e.name);
  out.put(" | ");
  if (e.severity_named)
    out.put(e.severity_word);
  else
    out.put_number(e.severity);
  out.put(" | ");
  if (e.text)
    put_text(out, *e.text);
  else
    put_code(out, e.written.substr(0, e.written.find_last_not_of(" \t") + 1));
  out.put(" |\n");
}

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
  RisingNumber code;
  f.each(scratch, [&](const CatalogError& e) { put_row(out, e, code); });
}

}  // namespace

void write_markdown(Document& out, const Catalog& catalog) {
  for (std::size_t i = 0; i < catalog.facilities.size(); ++i) {
    if (i > 0) out.put("\n");
    put_facility(out, catalog.facilities[i]);
  }
}
