// --format=json: the catalogue as one JSON document, for tools.
#include <cstdio>
#include <string>

#include "catalog.h"

namespace {

// The pieces of the document are appended to a string of the writer's own,
// which goes to the stream a line of an error at a time: through the stream
// each piece would cost its sentry and its call.
void put_escaped_byte(std::string& out, char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    default:
      break;
  }
  auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7F) {
    char hex[8];
    (void)std::snprintf(hex, sizeof hex, "\\u%04x", byte);
    out += hex;
  } else {
    out += c;
  }
}

bool goes_as_it_is(char c) {
  auto byte = static_cast<unsigned char>(c);
  return c != '"' && c != '\\' && byte >= 0x20 && byte != 0x7F;
}

// JSON text is UTF-8: a byte that begins no valid sequence stands for
// U+FFFD, the replacement character. What needs no escape goes in runs.
void put_string(std::string& out, std::string_view s) {
  out += '"';
  std::size_t plain = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = utf8_sequence(s, i);
    if (len > 1 || (len == 1 && goes_as_it_is(s[i]))) {
      i += len;
      continue;
    }
    out.append(s.data() + plain, i - plain);
    if (len == 0)
      out += "\\ufffd";
    else
      put_escaped_byte(out, s[i]);
    plain = ++i;
  }
  out.append(s.data() + plain, s.size() - plain);
  out += '"';
}

void put_string(std::ostream& out, std::string_view s) {
  std::string quoted;
  put_string(quoted, s);
  out << quoted;
}

void put_severity(std::string& out, const CatalogError& e) {
  if (e.severity_named)
    put_string(out, e.severity_word);
  else
    out += std::to_string(e.severity);
}

void put_error(std::string& out, const CatalogError& e, std::string& macro) {
  macro.assign(e.prefix);
  macro += e.name;
  out += "        {\"name\": ";
  put_string(out, macro);
  out += ", \"code\": ";
  out += std::to_string(e.code);
  out += ", \"severity\": ";
  put_severity(out, e);
  out += ", \"args\": ";
  put_string(out, e.args);
  out += ", \"text\": ";
  if (e.text)
    put_string(out, *e.text);
  else
    out += "null";
  out += ", \"line\": ";
  out += std::to_string(e.line);
  out += '}';
}

void put_errors(std::ostream& out, const CatalogFacility& f) {
  if (f.size() == 0) {
    out << "[]";
    return;
  }
  out << "[\n";
  std::string line;
  std::string scratch;
  std::string macro;
  for (std::size_t i = 0; i < f.size(); ++i) {
    line.clear();
    put_error(line, f.error(i, scratch), macro);
    line += i + 1 < f.size() ? ",\n" : "\n";
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  out << "      ]";
}

void put_facility(std::ostream& out, const CatalogFacility& f) {
  out << "    {\n      \"name\": ";
  put_string(out, f.name);
  out << ",\n      \"prefix\": ";
  put_string(out, f.prefix);
  out << ",\n      \"code\": " << f.code
      << ",\n      \"registry\": {\"file\": ";
  put_string(out, f.registry_file);
  out << ", \"line\": " << f.registry_line << "},\n      \"file\": ";
  put_string(out, f.file);
  out << ",\n      \"errors\": ";
  put_errors(out, f);
  out << "\n    }";
}

}  // namespace

void write_json(std::ostream& out, const Catalog& catalog) {
  const std::vector<CatalogFacility>& facs = catalog.facilities;
  out << "{\n  \"facilities\": [";
  for (std::size_t i = 0; i < facs.size(); ++i) {
    out << (i == 0 ? "\n" : ",\n");
    put_facility(out, facs[i]);
  }
  out << (facs.empty() ? "]\n}\n" : "\n  ]\n}\n");
}
