// --format=markdown: a reference page of every code, for documentation.
#include <string>

#include "catalog.h"

namespace {

// Text in a table cell or heading: what Markdown would take for markup is
// escaped, a newline becomes a line break, another control character its
// octal escape as C writes it (the backslash escaped, so that the page shows
// it), and a byte that begins no UTF-8 sequence stands for U+FFFD.
void put_text(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      std::size_t n = utf8_sequence(s, i);
      out += n > 0 ? s.substr(i, n) : "\xEF\xBF\xBD";
      i += n > 0 ? n : 1;
      continue;
    }
    if (c == '\n') {
      out += "<br>";
    } else if (is_control(c) && c != '\t') {
      out += "\\\\";
      append_octal(out, c);
    } else {
      if (std::string_view("\\`*_[]<>|~&#").find(static_cast<char>(c)) !=
          std::string_view::npos)
        out += '\\';
      out += static_cast<char>(c);
    }
    ++i;
  }
}

// A code span of `s`; a '|' in it would still end the table cell.
void put_code(std::string& out, std::string_view s) {
  bool ticks = s.find('`') != std::string_view::npos;
  out += ticks ? "`` " : "`";
  for (char c : s)
    out += c == '|'    ? std::string_view("\\|")
           : c == '\n' ? std::string_view(" ")
                       : std::string_view(&c, 1);
  out += ticks ? " ``" : "`";
}

void put_row(std::string& out, const CatalogFacility& f,
             const CatalogError& e) {
  out += "| ";
  out += std::to_string(e.code);
  out += " | ";
  put_code(out, f.prefix + std::string(e.name));
  out += " | ";
  if (e.severity_named)
    out += e.severity_word;
  else
    out += std::to_string(e.severity);
  out += " | ";
  // The message: the text, or the macro that stands for it.
  if (e.text) {
    put_text(out, *e.text);
  } else {
    std::string_view written = e.written;
    put_code(out, written.substr(0, written.find_last_not_of(BLANKS) + 1));
  }
  out += " |\n";
}

void put_facility(std::string& out, const CatalogFacility& f) {
  out += "## ";
  put_text(out, f.name);
  out += " (facility ";
  out += std::to_string(f.code);
  out += ", ";
  put_text(out, f.file);
  out += ")\n\n";
  out += "| Code | Name | Severity | Message |\n";
  out += "| ---: | --- | --- | --- |\n";
  for (const CatalogError& e : f.errors) {
    put_row(out, f, e);
    spill(out);
  }
}

}  // namespace

void write_markdown(std::string& out, const Catalog& catalog) {
  for (std::size_t i = 0; i < catalog.facilities.size(); ++i) {
    if (i > 0) out += "\n";
    put_facility(out, catalog.facilities[i]);
    spill(out);
  }
}
