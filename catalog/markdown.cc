// --format=markdown: a reference page of every code, for documentation.
#include <string>

#include "catalog.h"

namespace {

// What Markdown would take for markup in a table cell or heading.
bool is_markup(unsigned char c) {
  switch (c) {
    case '\\':
    case '`':
    case '*':
    case '_':
    case '[':
    case ']':
    case '<':
    case '>':
    case '|':
    case '~':
    case '&':
    case '#':
      return true;
    default:
      return false;
  }
}

// Text in a table cell or heading: what Markdown would take for markup is
// escaped, a newline becomes a line break, another control character its
// octal escape as C writes it (the backslash escaped, so that the page shows
// it), and a byte that begins no UTF-8 sequence stands for U+FFFD.
void put_text(std::string& out, std::string_view s) {
  std::size_t plain = 0;  // where the bytes not yet appended start
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c >= 0x80 ? utf8_sequence(s, i) : 1;
    bool markup = is_markup(c);
    if (n > 1 ||
        (n == 1 && !markup && c != '\n' && (c == '\t' || !is_control(c)))) {
      i += n;
      continue;
    }
    out.append(s.data() + plain, i - plain);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
    } else if (c == '\n') {
      out += "<br>";
    } else if (markup) {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      out += "\\\\";
      append_octal(out, c);
    }
    plain = ++i;
  }
  out.append(s.data() + plain, s.size() - plain);
}

// A code span of `s` and then `more`; a '|' in it would still end the table
// cell.
void put_code(std::string& out, std::string_view s,
              std::string_view more = {}) {
  bool ticks = s.find('`') != std::string_view::npos ||
               more.find('`') != std::string_view::npos;
  out += ticks ? "`` " : "`";
  for (std::string_view part : {s, more}) {
    std::size_t plain = 0;  // where the bytes not yet appended start
    for (std::size_t i = 0; i < part.size(); ++i) {
      if (part[i] != '|' && part[i] != '\n') continue;
      out.append(part.data() + plain, i - plain);
      out += part[i] == '|' ? "\\|" : " ";
      plain = i + 1;
    }
    out.append(part.data() + plain, part.size() - plain);
  }
  out += ticks ? " ``" : "`";
}

// A link's destination with the bytes that would end it, or the table
// cell, percent-encoded.
void put_target(std::string& out, std::string_view url) {
  for (char ch : url) {
    auto c = static_cast<unsigned char>(ch);
    if (c > ' ' && c != 0x7F &&
        std::string_view("()<>|\\").find(ch) == std::string_view::npos) {
      out += ch;
      continue;
    }
    out += '%';
    append_hex(out, c, true);
  }
}

// The anchor of a code's section: its macro name in lower case, as an HTML
// attribute holds it.
void put_anchor(std::string& out, const CatalogFacility& f,
                const CatalogError& e) {
  for (std::string_view part : {std::string_view(f.prefix), e.name})
    for (char c : part) {
      if (c == '"')
        out += "&quot;";
      else if (c == '&')
        out += "&amp;";
      else if (c == '<')
        out += "&lt;";
      else
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
}

// The name, linked to its section or else to its page, and marked when it
// is deprecated.
void put_name(std::string& out, const CatalogFacility& f,
              const CatalogError& e) {
  bool linked = !e.doc.empty() || !e.url.empty();
  if (linked) out += '[';
  put_code(out, f.prefix, e.name);
  if (!e.doc.empty()) {
    out += "](#";
    put_anchor(out, f, e);
    out += ')';
  } else if (linked) {
    out += "](";
    put_target(out, e.url);
    out += ')';
  }
  if (!e.deprecated) return;
  out += " (deprecated";
  if (!e.deprecated->empty()) {
    out += ": use ";
    put_code(out, *e.deprecated);
  }
  out += ')';
}

// A code's explanation, which is Markdown as written, under its anchor.
void put_section(std::string& out, const CatalogFacility& f,
                 const CatalogError& e) {
  out += "\n### <a id=\"";
  put_anchor(out, f, e);
  out += "\"></a>";
  put_code(out, f.prefix, e.name);
  out += "\n\n";
  out += e.doc;
  out += "\n";
  if (e.deprecated) {
    out += "\nThis code is deprecated";
    if (!e.deprecated->empty()) {
      out += ": use ";
      put_code(out, *e.deprecated);
      out += " instead";
    }
    out += ".\n";
  }
  if (!e.url.empty()) {
    out += "\nSee [";
    put_text(out, e.url);
    out += "](";
    put_target(out, e.url);
    out += ").\n";
  }
}

void put_row(std::string& out, const CatalogFacility& f,
             const CatalogError& e) {
  out += "| ";
  append_number(out, e.code);
  out += " | ";
  put_name(out, f, e);
  out += " | ";
  put_severity(out, e,
               [](std::string& to, std::string_view word) { to += word; });
  out += " | ";
  // The message: the text, or the macro that stands for it.
  if (e.text) {
    put_text(out, *e.text);
  } else {
    std::string_view written = e.written;
    put_code(out, trim_right(written));
  }
  out += " |\n";
}

void put_facility(std::string& out, const CatalogFacility& f) {
  out += "## ";
  put_text(out, f.name);
  out += " (facility ";
  append_number(out, f.code);
  out += ", ";
  put_text(out, f.file);
  out += ")\n\n";
  if (!f.doc.empty()) {
    out += f.doc;
    out += "\n\n";
  }
  out += "| Code | Name | Severity | Message |\n";
  out += "| ---: | --- | --- | --- |\n";
  for (const CatalogError& e : f.errors) {
    put_row(out, f, e);
    spill(out);
  }
  for (const CatalogError& e : f.errors)
    if (!e.doc.empty()) {
      put_section(out, f, e);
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
