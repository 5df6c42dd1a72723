// --format=journald: systemd journal catalogue entries, so that
// `journalctl -x` explains a message logged with a code's MESSAGE_ID.
#include <charconv>
#include <string>

#include "catalog.h"
#include "sha1.h"

namespace {

// tarvex's namespace of name-based UUIDs: 9ba0cbc4-94a0-43a9-a2be-3c3c7a1b6ef3.
constexpr unsigned char NAMESPACE[16] = {0x9b, 0xa0, 0xcb, 0xc4, 0x94, 0xa0,
                                         0x43, 0xa9, 0xa2, 0xbe, 0x3c, 0x3c,
                                         0x7a, 0x1b, 0x6e, 0xf3};

// A header field's value on one line: the catalogue reads a field to the
// end of its line, so each control byte becomes a space.
void put_field(std::string& out, std::string_view name,
               std::string_view value) {
  out += name;
  out += ": ";
  std::size_t start = out.size();
  out += value;
  for (std::size_t i = start; i < out.size(); ++i)
    if (is_control(static_cast<unsigned char>(out[i]))) out[i] = ' ';
  out += '\n';
}

void put_entry(std::string& out, const CatalogFacility& f,
               const CatalogError& e, std::string& macro) {
  macro.assign(f.prefix);
  macro += e.name;
  out += "\n-- ";
  out += message_id(f.name, macro);
  out += '\n';
  if (e.text) {
    put_field(out, "Subject", *e.text);
  } else {
    std::string_view written = e.written;
    put_field(out, "Subject", trim_right(written));
  }
  put_field(out, "Defined-By", f.name);
  if (!e.url.empty()) put_field(out, "Documentation", e.url);
  out += '\n';
  out += macro;
  out += " (";
  append_number(out, static_cast<long long>(e.code));
  out += ")\n";
  if (!e.doc.empty()) {
    out += '\n';
    out += e.doc;
    out += '\n';
  }
  if (e.deprecated) {
    out += "\nThis code is deprecated";
    if (!e.deprecated->empty()) {
      out += ": use ";
      out += *e.deprecated;
      out += " instead";
    }
    out += ".\n";
  }
}

}  // namespace

std::string message_id(std::string_view longname, std::string_view macro) {
  Sha1 sha;
  sha.add(std::string_view(reinterpret_cast<const char*>(NAMESPACE),
                           sizeof NAMESPACE));
  sha.add(longname);
  static constexpr char NUL[1] = {'\0'};
  sha.add(std::string_view(NUL, 1));
  sha.add(macro);
  std::array<unsigned char, 20> digest = sha.finish();
  digest[6] = static_cast<unsigned char>((digest[6] & 0x0F) | 0x50);
  digest[8] = static_cast<unsigned char>((digest[8] & 0x3F) | 0x80);
  char id[32];
  for (std::size_t i = 0; i < 16; ++i) {
    // Written with a 1 above it, a byte has its two digits and the 1 first.
    char digits[3];
    std::to_chars(digits, digits + sizeof digits, 0x100u | digest[i], 16);
    id[2 * i] = digits[1];
    id[2 * i + 1] = digits[2];
  }
  return std::string(id, sizeof id);
}

void write_journald(std::string& out, const Catalog& catalog) {
  std::string macro;
  for (std::size_t i = 0; i < catalog.facilities.size(); ++i) {
    const CatalogFacility& f = catalog.facilities[i];
    if (i > 0) out += '\n';
    out += "# ";
    for (char c : f.name)
      out += is_control(static_cast<unsigned char>(c)) ? ' ' : c;
    out += " (facility ";
    append_number(out, static_cast<long long>(f.code));
    out += ")\n";
    for (const CatalogError& e : f.errors) {
      put_entry(out, f, e, macro);
      spill(out);
    }
  }
}
