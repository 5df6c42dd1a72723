// --format=python: a Python 3 module with, per facility, an enum.IntEnum of
// its codes, each with its text, severity, argument word and macro name, and
// lookup() over the codes of every facility of the module.
#include "catalog.h"

namespace {

// What Python reserves: its keywords, True, False and None among them, in
// sorted order for the search.
constexpr std::string_view KEYWORDS[] = {
    "False",  "None",   "True",    "and",      "as",       "assert", "async",
    "await",  "break",  "class",   "continue", "def",      "del",    "elif",
    "else",   "except", "finally", "for",      "from",     "global", "if",
    "import", "in",     "is",      "lambda",   "nonlocal", "not",    "or",
    "pass",   "raise",  "return",  "try",      "while",    "with",   "yield",
};
// The module's own names, and the one built-in it uses, which a class would
// replace.
constexpr std::string_view MODULE_NAMES[] = {"lookup", "_Code", "_BY_CODE",
                                             "_enum", "int"};

// A reserved name gets a trailing underscore, as PEP 8 has it. The enum
// takes no member whose name begins with two underscores (a private name)
// or begins and ends with one, nor one named mro.
Spelling python_name(std::string_view name, bool type) {
  if (!is_identifier(name)) return {"", "it is not an identifier"};
  if (type && is_one_of(name, MODULE_NAMES))
    return {"", "it is a name of the module itself"};
  if (!type && (name.substr(0, 2) == "__" || name == "mro" ||
                (name.size() > 1 && name.front() == '_' && name.back() == '_')))
    return {"", "an enum takes no member of that name"};
  if (std::binary_search(std::begin(KEYWORDS), std::end(KEYWORDS), name))
    return {std::string(name) + "_"};
  return {std::string(name)};
}

// The module is UTF-8: a byte that begins no UTF-8 sequence is the lone
// surrogate that the "surrogateescape" error handler makes of it, so that
// text.encode("utf-8", "surrogateescape") gives back the bytes of the C
// string.
void python_escape(std::string& out, std::string_view bytes, bool control) {
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    out += control ? "\\x" : "\\udc";
    append_hex(out, b);
  }
}

void put_python_string(std::string& out, std::string_view s) {
  put_utf8_string(out, s, python_escape);
}

bool has_notes(const Catalog& catalog) {
  auto noted = [](const CatalogError& e) {
    return !e.doc.empty() || !e.url.empty() || e.deprecated;
  };
  return std::any_of(catalog.facilities.begin(), catalog.facilities.end(),
                     [&noted](const CatalogFacility& f) {
                       return std::any_of(f.errors.begin(), f.errors.end(),
                                          noted);
                     });
}

// A member's explanation, link and replacement (or "" for a deprecated code
// without one), None where not given.
void put_notes(std::string& out, const CatalogError& e) {
  for (const std::string* s : {&e.doc, &e.url}) {
    out += ", ";
    if (s->empty())
      out += "None";
    else
      put_python_string(out, *s);
  }
  out += ", ";
  if (e.deprecated)
    put_python_string(out, *e.deprecated);
  else
    out += "None";
}

// The class's docstring names its deprecated codes, which an enum member
// cannot carry a docstring of its own to say.
// The docstring ends with the list, in a string literal of its own, so that
// no name can end it.
void put_deprecations(std::string& out, const CatalogFacility& f) {
  std::string list;
  for (const CatalogError& e : f.errors) {
    if (!e.deprecated) continue;
    list += "\n    ";
    list += python_name(e.name, false).name;
    if (!e.deprecated->empty()) list += " (use " + *e.deprecated + ")";
  }
  if (list.empty()) {
    out += "\"\"\"\n";
    return;
  }
  out += "\n\n    Deprecated, never to be reused:\"\"\" ";
  put_python_string(out, list);
  out += '\n';
}

void put_facility(std::string& out, const CatalogFacility& f,
                  const SpelledNames& names, bool notes) {
  const std::string& type = names.type;
  out += "\n\nclass ";
  out += type;
  out += "(_Code):\n    \"\"\"The codes of the ";
  out += f.name;
  out += " facility.";
  put_deprecations(out, f);
  if (!f.errors.empty()) out += '\n';
  std::string macro;
  for (std::size_t k = 0; k < f.errors.size(); ++k) {
    const CatalogError& e = f.errors[k];
    out += "    ";
    out += names.codes[k].name;
    out += " = (";
    append_number(out, e.code);
    out += ", ";
    append_number(out, e.severity);
    out += ", ";
    put_python_string(out, std::string_view(e.args));
    out += ", ";
    if (e.text)
      put_python_string(out, *e.text);
    else
      out += "None";
    out += ", ";
    macro.assign(f.prefix);
    macro += std::string_view(e.name);
    put_python_string(out, macro);
    if (notes) put_notes(out, e);
    out += ")\n";
  }
}

// In the class body, a name that begins with an underscore, the class's name
// and two underscores is the form the compiler gives a private name, and the
// enum takes it for one.
void check_private_names(const CatalogFacility& f) {
  Spelling type = python_name(f.name, true);
  if (type.problem) return;
  std::string mangled = "_" + type.name + "__";
  std::string problem = "it is a private name of class " +
                        in_quotes(type.name) +
                        ", which an enum takes no member of";
  int file = report.file(f.file);
  for (const CatalogError& e : f.errors) {
    std::string_view name(e.name);
    if (name.size() > mangled.size() &&
        name.substr(0, mangled.size()) == mangled &&
        !python_name(name, false).problem)  // else reported already
      report_unwritable({file, e.line}, "the code name", name, "Python",
                        problem.c_str());
  }
}

}  // namespace

std::vector<SpelledNames> check_python(const Catalog& catalog) {
  std::vector<SpelledNames> names =
      check_spelling(catalog, python_name, "Python");
  for (const CatalogFacility& f : catalog.facilities) check_private_names(f);
  return names;
}

void write_python(std::string& out, const Catalog& catalog) {
  out +=
      "\"\"\"The error codes of tarvex definition files, one enum.IntEnum "
      "per facility.\n\n"
      "Generated by tarvex-catalog: do not edit. A member's text is None "
      "where the\ndefinition gives a macro. A name that Python reserves "
      "has a trailing\nunderscore: None_, class_.\n\"\"\"\n\n"
      "import enum as _enum\n\n\n"
      "class _Code(_enum.IntEnum):\n"
      "    \"\"\"A code with its severity, argument word, text and macro "
      "name.\"\"\"\n\n"
      "    def __new__(cls, code, severity, args, text, macro";
  // An explanation, a link and a deprecation, where the definitions give
  // any; the module is otherwise what it was before they could.
  bool notes = has_notes(catalog);
  if (notes) out += ", doc, url, deprecated";
  out +=
      "):\n"
      "        member = int.__new__(cls, code)\n"
      "        member._value_ = code\n"
      "        member.severity = severity\n"
      "        member.args = args\n"
      "        member.text = text\n"
      "        member.macro = macro\n";
  if (notes)
    out +=
        "        member.doc = doc\n"
        "        member.url = url\n"
        "        member.deprecated = deprecated\n";
  out += "        return member\n";
  for (std::size_t i = 0; i < catalog.facilities.size(); ++i) {
    put_facility(out, catalog.facilities[i], catalog.spelled[i], notes);
    spill(out);
  }
  out += "\n\n_BY_CODE = {\n    member.value: member\n    for facility in (";
  for (const SpelledNames& names : catalog.spelled) {
    out += names.type;
    out += ", ";
  }
  if (!catalog.facilities.empty()) out.resize(out.size() - 2);
  if (catalog.facilities.size() == 1) out += ',';
  out +=
      ")\n    for member in facility\n}\n\n\n"
      "def lookup(code):\n"
      "    \"\"\"The member of any facility here with that code, or None."
      "\"\"\"\n"
      "    return _BY_CODE.get(code)\n";
}
