// --format=rust: a Rust source file with, per facility, an enum of its codes
// that never takes a value it does not list, with each code's macro name,
// text, severity and argument word.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "catalog.h"

namespace {

// The keywords of the 2018 edition and those it reserves, in byte order for
// a binary search; of them, these cannot be raw identifiers.
constexpr std::string_view KEYWORDS[] = {
    "Self",  "abstract", "as",       "async",   "await", "become",  "box",
    "break", "const",    "continue", "crate",   "do",    "dyn",     "else",
    "enum",  "extern",   "false",    "final",   "fn",    "for",     "if",
    "impl",  "in",       "let",      "loop",    "macro", "match",   "mod",
    "move",  "mut",      "override", "priv",    "pub",   "ref",     "return",
    "self",  "static",   "struct",   "super",   "trait", "true",    "try",
    "type",  "typeof",   "unsafe",   "unsized", "use",   "virtual", "where",
    "while", "yield",
};
constexpr std::string_view NOT_RAW[] = {"Self", "crate", "self", "super"};

Spelling rust_name(std::string_view name, bool type) {
  if (!is_identifier(name) || name == "_")
    return {"", "it is not an identifier"};
  if (is_one_of(name, NOT_RAW))
    return {"", "it is a keyword that cannot be a raw identifier"};
  // A variant hides an associated item of its name from paths.
  if (!type && (name == "ALL" || name == "from_code"))
    return {"", "it is the name of an item of the enum"};
  // A type of that name would hide the primitive type from the file.
  if (type && (name == "i32" || name == "str"))
    return {"", "it is the name of a type the file uses"};
  if (std::binary_search(std::begin(KEYWORDS), std::end(KEYWORDS), name))
    return {"r#" + std::string(name)};
  return {std::string(name)};
}

// Rust source is UTF-8: what is not stands for U+FFFD, one for each stretch
// that String::from_utf8_lossy replaces with one.
void rust_escape(std::string& out, std::string_view bytes, bool control) {
  if (!control) {
    out += "\\u{fffd}";
    return;
  }
  auto b = static_cast<unsigned char>(bytes[0]);
  out += "\\u{";
  append_hex(out, b);
  out += '}';
}

void put_rust_string(std::string& out, std::string_view s) {
  put_utf8_string(out, s, rust_escape);
}

// The variant names of a facility's codes, in code order, as the check
// spelled them for the many places that write them.
using Variants = std::vector<Spelling>;

// One `match self` arm per code, the value of each from `value`.
template <class Value>
void put_match(std::string& out, const CatalogFacility& f,
               const Variants& variants, Value value) {
  out += "        match self {\n";
  for (std::size_t k = 0; k < f.errors.size(); ++k) {
    const CatalogError& e = f.errors[k];
    out += "            Self::";
    out += variants[k].name;
    out += " => ";
    value(e);
    out += ",\n";
  }
  out += "        }\n";
}

// code() and from_code(), each way between a variant and its code.
void put_code_lookups(std::string& out, const CatalogFacility& f,
                      const Variants& variants) {
  out +=
      "    /// The code that the C header defines.\n"
      "    pub fn code(self) -> i32 {\n";
  put_match(out, f, variants,
            [&](const CatalogError& e) { append_number(out, e.code); });
  out +=
      "    }\n\n"
      "    /// The code's variant; None for a value this facility does not "
      "list.\n"
      "    pub fn from_code(code: i32) -> ::std::option::Option<Self> {\n"
      "        match code {\n";
  for (std::size_t k = 0; k < f.errors.size(); ++k) {
    out += "            ";
    append_number(out, f.errors[k].code);
    out += " => ::std::option::Option::Some(Self::";
    out += variants[k].name;
    out += "),\n";
  }
  out +=
      "            _ => ::std::option::Option::None,\n"
      "        }\n    }\n\n";
}

// What a variant's code line says: name(), text(), severity() and args().
void put_line_lookups(std::string& out, const CatalogFacility& f,
                      const Variants& variants) {
  out +=
      "    /// The C macro name.\n"
      "    pub fn name(self) -> &'static str {\n";
  std::string macro;
  put_match(out, f, variants, [&](const CatalogError& e) {
    macro.assign(f.prefix);
    macro += std::string_view(e.name);
    put_rust_string(out, macro);
  });
  out +=
      "    }\n\n"
      "    /// The message text as C reads it; None where the definition "
      "gives a macro.\n"
      "    pub fn text(self) -> ::std::option::Option<&'static str> {\n";
  put_match(out, f, variants, [&](const CatalogError& e) {
    if (!e.text) {
      out += "::std::option::Option::None";
      return;
    }
    out += "::std::option::Option::Some(";
    put_rust_string(out, *e.text);
    out += ')';
  });
  out +=
      "    }\n\n"
      "    /// From -4 (FATAL) to 0 (SUCCESS).\n"
      "    pub fn severity(self) -> i32 {\n";
  put_match(out, f, variants,
            [&](const CatalogError& e) { append_number(out, e.severity); });
  out +=
      "    }\n\n"
      "    /// One letter per argument of the text's conversions.\n"
      "    pub fn args(self) -> &'static str {\n";
  put_match(out, f, variants, [&](const CatalogError& e) {
    put_rust_string(out, std::string_view(e.args));
  });
  out += "    }\n";
}

void put_rust_deprecated(std::string& out, const CatalogError& e) {
  out += "    #[deprecated";
  if (!e.deprecated->empty()) {
    out += "(note = ";
    put_rust_string(out, "use " + *e.deprecated + " instead");
    out += ')';
  }
  out += "]\n";
}

void put_facility(std::string& out, const CatalogFacility& f,
                  const SpelledNames& names) {
  const std::string& type = names.type;
  const Variants& variants = names.codes;
  out += "\n/// The codes of the ";
  out += f.name;
  // A program that takes the file as a module uses only some of it.
  out +=
      " facility.\n#[allow(dead_code, non_camel_case_types)]\n"
      "#[non_exhaustive]\n";
  // A representation needs a variant.
  if (!f.errors.empty()) out += "#[repr(i32)]\n";
  out += "#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]\npub enum ";
  out += type;
  out += " {\n";
  for (std::size_t k = 0; k < f.errors.size(); ++k) {
    const CatalogError& e = f.errors[k];
    put_doc_lines(out, e.doc, "    /// ");
    if (!e.url.empty()) {
      if (!e.doc.empty()) out += "    ///\n";
      out += "    /// <";
      out += e.url;
      out += ">\n";
    }
    if (e.deprecated) put_rust_deprecated(out, e);
    out += "    ";
    out += variants[k].name;
    out += " = ";
    append_number(out, f.errors[k].code);
    out += ",\n";
  }
  // The impls name every variant, the deprecated ones too.
  const char* allow = has_deprecated(f) ? "#[allow(deprecated)]\n" : "";
  out += "}\n\n#[allow(dead_code)]\n";
  out += allow;
  out += "impl ";
  out += type;
  out +=
      " {\n    /// Every code, in code order.\n    pub const ALL: &'static [";
  out += type;
  out += "] = &[";
  for (const Spelling& variant : variants) {
    out += "\n        ";
    out += type;
    out += "::";
    out += variant.name;
    out += ',';
  }
  out += f.errors.empty() ? "];\n\n" : "\n    ];\n\n";
  put_code_lookups(out, f, variants);
  put_line_lookups(out, f, variants);
  out += "}\n\n/// The text, or the macro name where the text is a macro.\n";
  out += allow;
  out += "impl ::std::fmt::Display for ";
  out += type;
  out +=
      " {\n"
      "    fn fmt(&self, f: &mut ::std::fmt::Formatter<'_>) -> "
      "::std::fmt::Result {\n"
      "        f.write_str(self.text().unwrap_or_else(|| self.name()))\n"
      "    }\n}\n\nimpl ::std::error::Error for ";
  out += type;
  out += " {}\n";
}

}  // namespace

std::vector<SpelledNames> check_rust(const Catalog& catalog) {
  return check_spelling(catalog, rust_name, "Rust");
}

void write_rust(std::string& out, const Catalog& catalog) {
  out +=
      "// The error codes of tarvex definition files. Generated by "
      "tarvex-catalog: do\n// not edit.\n";
  for (std::size_t i = 0; i < catalog.facilities.size(); ++i) {
    put_facility(out, catalog.facilities[i], catalog.spelled[i]);
    spill(out);
  }
}
