// --format=cxx: a C++11 header with, per facility, an enum class of its
// codes that converts to std::error_code through errors.hpp's category.
#include "catalog.h"

namespace {

// The keywords of C++11 to C++20 and its alternative tokens, sorted.
constexpr std::string_view KEYWORDS[] = {
    "alignas",       "alignof",     "and",
    "and_eq",        "asm",         "auto",
    "bitand",        "bitor",       "bool",
    "break",         "case",        "catch",
    "char",          "char16_t",    "char32_t",
    "char8_t",       "class",       "co_await",
    "co_return",     "co_yield",    "compl",
    "concept",       "const",       "const_cast",
    "consteval",     "constexpr",   "constinit",
    "continue",      "decltype",    "default",
    "delete",        "do",          "double",
    "dynamic_cast",  "else",        "enum",
    "explicit",      "export",      "extern",
    "false",         "float",       "for",
    "friend",        "goto",        "if",
    "inline",        "int",         "long",
    "mutable",       "namespace",   "new",
    "noexcept",      "not",         "not_eq",
    "nullptr",       "operator",    "or",
    "or_eq",         "private",     "protected",
    "public",        "register",    "reinterpret_cast",
    "requires",      "return",      "short",
    "signed",        "sizeof",      "static",
    "static_assert", "static_cast", "struct",
    "switch",        "template",    "this",
    "thread_local",  "throw",       "true",
    "try",           "typedef",     "typeid",
    "typename",      "union",       "unsigned",
    "using",         "virtual",     "void",
    "volatile",      "wchar_t",     "while",
    "xor",           "xor_eq",
};

// What the header meets at global scope once it has included its headers,
// with any of the compilers and modes it is for: the macros, which break
// any name they replace, and the names declared there, which the enum's
// name would clash with. Each list is sorted.
constexpr std::string_view MACROS[] = {
#define MACRO(name) name,
#define DECLARED(name)
#include "cxx_names.inc"
#undef MACRO
#undef DECLARED
};
constexpr std::string_view DECLARED_NAMES[] = {
#define MACRO(name)
#define DECLARED(name) name,
#include "cxx_names.inc"
#undef MACRO
#undef DECLARED
};

template <std::size_t N>
bool is_listed(std::string_view name, const std::string_view (&list)[N]) {
  return std::binary_search(std::begin(list), std::end(list), name);
}

// The compiler and its library keep these forms for themselves: two
// underscores anywhere, an underscore and a capital, and at global scope,
// where the enum is, an underscore first. Their macros and declarations
// change from one version to the next, so no list can hold them.
bool is_reserved(std::string_view name, bool type) {
  if (name.find("__") != std::string_view::npos) return true;
  if (name.size() > 1 && name[0] == '_' && name[1] >= 'A' && name[1] <= 'Z')
    return true;
  return type && name[0] == '_';
}

// The enum is named after the long name, beside the namespaces that the
// header opens and what its headers declare; its enumerators are scoped,
// so only keywords and macros are in their way.
Spelling cxx_name(std::string_view name, bool type) {
  if (!is_identifier(name)) return {"", "it is not an identifier"};
  if (is_listed(name, KEYWORDS)) return {"", "it is a keyword"};
  if (is_reserved(name, type))
    return {"", "it is reserved to the compiler and its library"};
  if (is_listed(name, MACROS))
    return {"", "it is a macro of the headers it includes or the compiler"};
  if (type && (name == "std" || name == "tarvex"))
    return {"", "it is the name of a namespace the header uses"};
  // The function would hide the enum from the trait that follows it.
  if (type && name == "make_error_code")
    return {"", "it is the name of the function the header declares"};
  if (type &&
      (name == "ErrSpecs" || name == "ErrFac" || name.substr(0, 6) == "errfac"))
    return {"", "it is a name of the run-time library"};
  if (type && is_listed(name, DECLARED_NAMES))
    return {"", "it is declared by the headers it includes"};
  return {std::string(name)};
}

// A comment line that ends in a backslash (or its trigraph) takes the next
// line into it, so it is followed by an empty one.
void put_cxx_doc(std::string& out, std::string_view doc) {
  std::string lines;
  put_doc_lines(lines, doc, "  /// ");
  for (std::size_t start = 0; start < lines.size();) {
    std::size_t nl = lines.find('\n', start);
    std::string_view line(lines.data() + start, nl - start);
    out.append(line);
    out += '\n';
    if (!line.empty() &&
        (line.back() == '\\' ||
         (line.size() >= 3 && line.substr(line.size() - 3) == "?\?/")))
      out += "  ///\n";
    start = nl + 1;
  }
}

// The attribute of a deprecated code, with its replacement.
void put_cxx_deprecated(std::string& out, const CatalogError& e) {
  out += " TARVEX_CATALOG_DEPRECATED(\"";
  std::string why = e.deprecated->empty() ? std::string("deprecated")
                                          : "use " + *e.deprecated + " instead";
  for (char c : why) {
    if (c == '"' || c == '\\' || c == '?') out += '\\';
    out += c;
  }
  out += "\")";
}

void put_facility(std::string& out, const CatalogFacility& f) {
  std::string_view type = f.name;
  out += "\n// ";
  out += type;
  out += "\nenum class ";
  out += type;
  out += " : int {";
  for (const CatalogError& e : f.errors) {
    out += '\n';
    if (!e.doc.empty() || !e.url.empty()) {
      std::string doc = e.doc;
      if (!e.url.empty()) doc += (doc.empty() ? "" : "\n") + e.url;
      put_cxx_doc(out, doc);
    }
    out += "  ";
    out += std::string_view(e.name);
    if (e.deprecated) put_cxx_deprecated(out, e);
    out += " = ";
    append_number(out, e.code);
    out += ',';
  }
  out += f.errors.empty() ? "};\n" : "\n};\n";
  out += "inline std::error_code make_error_code(";
  out += type;
  out +=
      " e) noexcept {\n"
      "  return tarvex::make_error_code(static_cast<long>(e));\n}\n"
      "namespace std {\ntemplate <>\nstruct is_error_code_enum<::";
  out += type;
  out += "> : true_type {};\n}  // namespace std\n";
}

}  // namespace

std::vector<SpelledNames> check_cxx(const Catalog& catalog) {
  return check_spelling(catalog, cxx_name, "C++");
}

void write_cxx(std::string& out, const Catalog& catalog) {
  // Attributes of enumerators are C++17's.
  bool deprecations = std::any_of(catalog.facilities.begin(),
                                  catalog.facilities.end(), has_deprecated);
  std::string preamble =
      "\n#include <system_error>\n\n#include \"errors.hpp\"\n";
  if (deprecations)
    preamble +=
        "\n#if __cplusplus >= 201703L\n"
        "#define TARVEX_CATALOG_DEPRECATED(why) [[deprecated(why)]]\n"
        "#else\n#define TARVEX_CATALOG_DEPRECATED(why)\n#endif\n";
  write_guarded(out, catalog, "CXX",
                "// The error codes of tarvex definition files as "
                "std::error_code enums.\n// Generated by tarvex-catalog: do "
                "not edit.\n",
                preamble, put_facility);
  // The header's last line, "#endif", is still in `out`: the macro goes
  // before it.
  static constexpr std::string_view END = "\n#endif\n";
  if (deprecations)
    out.insert(out.size() - END.size(), "\n#undef TARVEX_CATALOG_DEPRECATED\n");
}
