// --format=json: the catalogue as one JSON document, for tools.
#include <cstdio>

#include "catalog.h"

namespace {

void put_escaped_byte(std::ostream& out, char c) {
  switch (c) {
    case '"':
      out << "\\\"";
      return;
    case '\\':
      out << "\\\\";
      return;
    case '\n':
      out << "\\n";
      return;
    case '\t':
      out << "\\t";
      return;
    case '\r':
      out << "\\r";
      return;
    default:
      break;
  }
  auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7F) {
    char hex[8];
    (void)std::snprintf(hex, sizeof hex, "\\u%04x", byte);
    out << hex;
  } else {
    out << c;
  }
}

bool goes_as_it_is(char c) {
  auto byte = static_cast<unsigned char>(c);
  return c != '"' && c != '\\' && byte >= 0x20 && byte != 0x7F;
}

// JSON text is UTF-8: a byte that begins no valid sequence stands for
// U+FFFD, the replacement character. What needs no escape goes out in runs.
void put_string(std::ostream& out, std::string_view s) {
  out << '"';
  std::size_t plain = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = utf8_sequence(s, i);
    if (len > 1 || (len == 1 && goes_as_it_is(s[i]))) {
      i += len;
      continue;
    }
    out.write(s.data() + plain, static_cast<std::streamsize>(i - plain));
    if (len == 0)
      out << "\\ufffd";
    else
      put_escaped_byte(out, s[i]);
    plain = ++i;
  }
  out.write(s.data() + plain, static_cast<std::streamsize>(s.size() - plain));
  out << '"';
}

void put_severity(std::ostream& out, const CatalogError& e) {
  if (std::optional<std::string_view> name = severity_name(e))
    put_string(out, *name);
  else
    out << e.severity;
}

void put_error(std::ostream& out, const CatalogError& e) {
  out << "        {\"name\": ";
  put_string(out, e.name);
  out << ", \"code\": " << e.code << ", \"severity\": ";
  put_severity(out, e);
  out << ", \"args\": ";
  put_string(out, e.args);
  out << ", \"text\": ";
  if (e.text)
    put_string(out, *e.text);
  else
    out << "null";
  out << ", \"line\": " << e.line << "}";
}

void put_errors(std::ostream& out, const CatalogFacility& f) {
  if (f.size() == 0) {
    out << "[]";
    return;
  }
  out << "[\n";
  for (std::size_t i = 0; i < f.size(); ++i) {
    put_error(out, f.error(i));
    out << (i + 1 < f.size() ? ",\n" : "\n");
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
