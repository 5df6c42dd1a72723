// --format=cxx: a C++11 header with, per facility, an enum class of its
// codes that converts to std::error_code through errors.hpp's category.
#include "catalog.h"

namespace {

// The keywords of C++11 to C++20 and its alternative tokens.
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

// The macros of the headers that the header includes: errors.h and what it
// includes, and the error numbers of <cerrno>, as C and POSIX name them,
// which <system_error> brings in. A name that a macro replaces breaks the
// enum.
constexpr std::string_view MACROS[] = {
    "BUFSIZ",        "E2BIG",        "EACCES",       "EADDRINUSE",
    "EADDRNOTAVAIL", "EAFNOSUPPORT", "EAGAIN",       "EALREADY",
    "EBADF",         "EBADMSG",      "EBUSY",        "ECANCELED",
    "ECHILD",        "ECONNABORTED", "ECONNREFUSED", "ECONNRESET",
    "EDEADLK",       "EDESTADDRREQ", "EDOM",         "EDQUOT",
    "EEXIST",        "EFAULT",       "EFBIG",        "EHOSTUNREACH",
    "EIDRM",         "EILSEQ",       "EINPROGRESS",  "EINTR",
    "EINVAL",        "EIO",          "EISCONN",      "EISDIR",
    "ELOOP",         "EMFILE",       "EMLINK",       "EMSGSIZE",
    "EMULTIHOP",     "ENAMETOOLONG", "ENETDOWN",     "ENETRESET",
    "ENETUNREACH",   "ENFILE",       "ENOBUFS",      "ENODATA",
    "ENODEV",        "ENOENT",       "ENOEXEC",      "ENOLCK",
    "ENOLINK",       "ENOMEM",       "ENOMSG",       "ENOPROTOOPT",
    "ENOSPC",        "ENOSR",        "ENOSTR",       "ENOSYS",
    "ENOTCONN",      "ENOTDIR",      "ENOTEMPTY",    "ENOTRECOVERABLE",
    "ENOTSOCK",      "ENOTSUP",      "ENOTTY",       "ENXIO",
    "EOF",           "EOPNOTSUPP",   "EOVERFLOW",    "EOWNERDEAD",
    "EPERM",         "EPIPE",        "EPROTO",       "EPROTONOSUPPORT",
    "EPROTOTYPE",    "ERANGE",       "EROFS",        "ESPIPE",
    "ESRCH",         "ESTALE",       "ETIME",        "ETIMEDOUT",
    "ETXTBSY",       "EWOULDBLOCK",  "EXDEV",        "FAC_SHIFT",
    "FILENAME_MAX",  "FOPEN_MAX",    "L_tmpnam",     "MAX_FACILITIES",
    "NULL",          "OFFSET_MASK",  "SEEK_CUR",     "SEEK_END",
    "SEEK_SET",      "TMP_MAX",      "_IOFBF",       "_IOLBF",
    "_IONBF",        "errno",        "offsetof",     "stderr",
    "stdin",         "stdout",       "va_arg",       "va_copy",
    "va_end",        "va_start",
};

// The enum is named after the long name, beside the namespaces that the
// header opens and what errors.h declares; its enumerators are scoped, so
// only keywords and macros are in their way.
Spelling cxx_name(std::string_view name, bool type) {
  if (!is_identifier(name)) return {"", "it is not an identifier"};
  if (is_one_of(name, KEYWORDS)) return {"", "it is a keyword"};
  if (is_one_of(name, MACROS))
    return {"", "it is a macro of the headers it includes"};
  if (type && (name == "std" || name == "tarvex"))
    return {"", "it is the name of a namespace the header uses"};
  if (type &&
      (name == "ErrSpecs" || name == "ErrFac" || name.substr(0, 6) == "errfac"))
    return {"", "it is a name of the run-time library"};
  return {std::string(name)};
}

void put_facility(std::string& out, const CatalogFacility& f) {
  std::string_view type = f.name;
  out += "\n// ";
  out += type;
  out += "\nenum class ";
  out += type;
  out += " : int {";
  for (const CatalogError& e : f.errors) {
    out += "\n  ";
    out += std::string_view(e.name);
    out += " = ";
    out += std::to_string(e.code);
    out += ',';
  }
  out += f.errors.empty() ? "};\n" : "\n};\n";
  out += "inline std::error_code make_error_code(";
  out += type;
  out +=
      " e) noexcept {\n"
      "  return tarvex::make_error_code(static_cast<long>(e));\n}\n"
      "namespace std {\ntemplate <>\nstruct is_error_code_enum<";
  out += type;
  out += "> : true_type {};\n}  // namespace std\n";
}

}  // namespace

void check_cxx(const Catalog& catalog) {
  check_spelling(catalog, cxx_name, "C++");
}

void write_cxx(std::string& out, const Catalog& catalog) {
  std::string guard = guard_name(catalog, "CXX");
  out +=
      "// The error codes of tarvex definition files as std::error_code "
      "enums.\n// Generated by tarvex-catalog: do not edit.\n#ifndef ";
  out += guard;
  out += "\n#define ";
  out += guard;
  out += "\n\n#include <system_error>\n\n#include \"errors.hpp\"\n";
  for (const CatalogFacility& f : catalog.facilities) {
    put_facility(out, f);
    spill(out);
  }
  out += "\n#endif\n";
}
