// --format=markdown: a reference page of every code, for documentation.
#include <cstdio>
#include <string>

#include "catalog.h"

namespace {

const std::string_view kReplacement = "\xEF\xBF\xBD";

// A row of the table is made in a string of the writer's own and goes to
// the stream in one write: through the stream each piece would cost its
// sentry and its call.
struct Row {
  std::string text;
  Row& operator<<(std::string_view s) {
    text += s;
    return *this;
  }
  Row& operator<<(char c) {
    text += c;
    return *this;
  }
  Row& operator<<(long n) {
    text += std::to_string(n);
    return *this;
  }
  Row& operator<<(int n) {
    text += std::to_string(n);
    return *this;
  }
};

// A control character shows as its octal escape, as C would write it; the
// backslash is itself escaped, so that the page shows it.
template <class Out>
void put_control(Out& out, unsigned char byte) {
  char octal[8];
  (void)std::snprintf(octal, sizeof octal, "\\\\%03o", byte);
  out << octal;
}

// Text in a table cell or heading: what Markdown would take for markup is
// escaped, a newline becomes a line break, another control character its
// escape, and a byte that begins no UTF-8 sequence stands for U+FFFD.
template <class Out>
void put_text(Out& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = utf8_sequence(s, i);
    if (len == 0) {
      out << kReplacement;
      ++i;
      continue;
    }
    char c = s[i];
    auto byte = static_cast<unsigned char>(c);
    if (len == 1 && c == '\n')
      out << "<br>";
    else if (len == 1 && c != '\t' && (byte < 0x20 || byte == 0x7F))
      put_control(out, byte);
    else if (len == 1 && std::string_view("\\`*_[]<>|~&#").find(c) !=
                             std::string_view::npos)
      out << '\\' << c;
    else
      out << s.substr(i, len);
    i += len;
  }
}

// A code span; a '|' in it would still end the table cell.
template <class Out>
void put_code(Out& out, std::string_view s) {
  const char* fence = s.find('`') == std::string_view::npos ? "`" : "`` ";
  const char* close = fence[1] ? " ``" : "`";
  out << fence;
  for (char c : s) {
    if (c == '|') out << '\\';
    out << (c == '\n' ? ' ' : c);
  }
  out << close;
}

void put_row(Row& out, const CatalogError& e, std::string& macro) {
  macro.assign(e.prefix);
  macro += e.name;
  out << "| " << e.code << " | ";
  put_code(out, macro);
  out << " | ";
  if (e.severity_named)
    out << e.severity_word;
  else
    out << e.severity;
  out << " | ";
  if (e.text)
    put_text(out, *e.text);
  else
    put_code(out, e.written.substr(0, e.written.find_last_not_of(" \t") + 1));
  out << " |\n";
}

void put_facility(std::ostream& out, const CatalogFacility& f) {
  out << "## ";
  put_text(out, f.name);
  out << " (facility " << f.code << ", ";
  put_text(out, f.file);
  out << ")\n\n";
  out << "| Code | Name | Severity | Message |\n";
  out << "| ---: | --- | --- | --- |\n";
  Row row;
  std::string scratch;
  std::string macro;
  for (std::size_t i = 0; i < f.size(); ++i) {
    row.text.clear();
    put_row(row, f.error(i, scratch), macro);
    out.write(row.text.data(), static_cast<std::streamsize>(row.text.size()));
  }
}

}  // namespace

void write_markdown(std::ostream& out, const Catalog& catalog) {
  for (std::size_t i = 0; i < catalog.facilities.size(); ++i) {
    if (i > 0) out << "\n";
    put_facility(out, catalog.facilities[i]);
  }
}
