// --format=json: the catalogue as one JSON document, for tools.
#include <string>

#include "catalog.h"

namespace {

// The explanation and the link, each only where given, so that a file
// without them keeps its document as it was.
void put_notes(std::string& out, const std::string& doc, const std::string& url,
               std::string_view before) {
  if (!doc.empty()) {
    out += before;
    out += "\"doc\": ";
    append_json_string(out, doc);
  }
  if (!url.empty()) {
    out += before;
    out += "\"url\": ";
    append_json_string(out, url);
  }
}

void put_error(std::string& out, const CatalogFacility& f,
               const CatalogError& e, bool last, std::string& macro) {
  out += "        {\"name\": ";
  // The prefix and the name are escaped as one string: a UTF-8 sequence
  // may run from one into the other.
  macro.assign(f.prefix);
  macro += std::string_view(e.name);
  append_json_string(out, macro);
  out += ", \"code\": ";
  append_number(out, e.code);
  out += ", \"severity\": ";
  put_severity(out, e, append_json_string);
  out += ", \"args\": ";
  append_json_string(out, std::string_view(e.args));
  out += ", \"text\": ";
  if (e.text)
    append_json_string(out, *e.text);
  else
    out += "null";
  out += ", \"line\": ";
  append_number(out, e.line);
  put_notes(out, e.doc, e.url, ", ");
  append_json_deprecated(out, e.deprecated);
  out += last ? "}\n" : "},\n";
}

void put_facility(std::string& out, const CatalogFacility& f) {
  out += "    {\n      \"name\": ";
  append_json_string(out, f.name);
  out += ",\n      \"prefix\": ";
  append_json_string(out, f.prefix);
  out += ",\n      \"code\": ";
  append_number(out, f.code);
  out += ",\n      \"registry\": {\"file\": ";
  append_json_string(out, f.registry_file);
  out += ", \"line\": ";
  append_number(out, f.registry_line);
  out += "},\n      \"file\": ";
  append_json_string(out, f.file);
  put_notes(out, f.doc, f.url, ",\n      ");
  out += ",\n      \"errors\": ";
  if (f.errors.empty()) {
    out += "[]";
  } else {
    out += "[\n";
    std::string macro;
    for (std::size_t i = 0; i < f.errors.size(); ++i) {
      put_error(out, f, f.errors[i], i + 1 == f.errors.size(), macro);
      spill(out);
    }
    out += "      ]";
  }
  out += "\n    }";
}

}  // namespace

void write_json(std::string& out, const Catalog& catalog) {
  out += "{\n  \"facilities\": [";
  for (std::size_t i = 0; i < catalog.facilities.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    put_facility(out, catalog.facilities[i]);
    spill(out);
  }
  // Without facilities the array closes on the line that opened it, as "facilities": [].
  out += catalog.facilities.empty() ? "]\n}\n" : "\n  ]\n}\n";
}
