// libFuzzer target: the run-time library's lookup, formatter and report
// line over any code and any record, in order or by position, with or
// without a translator. The input is eight bytes of code, a mode byte, then
// the lines of the argument word, the text and the string argument, and
// optionally a fourth: what the translator answers (NULL when the line is
// empty; no translator without the line). The record is entered as the
// first of a facility; each call passes one argument of the type of each
// letter of the word, so that the formatter may read exactly those and no
// more.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "errors.h"

namespace {

constexpr std::size_t kMaxLetters = 3;

struct Input {
  long facility = 0;
  long code = 0;
  unsigned mode = 0;
  std::string word, text, str, translation;
  bool translated = false;
};

Input read_input(const std::uint8_t* data, std::size_t size) {
  Input in;
  std::uint64_t raw = 0;
  std::size_t i = 0;
  for (; i < 8 && i < size; ++i) raw = raw << 8 | data[i];
  if (i < size) in.mode = data[i++];
  std::string* lines[] = {&in.word, &in.text, &in.str, &in.translation};
  std::size_t line = 0;
  for (; i < size; ++i) {
    if (data[i] == '\n' && line < 3)
      ++line;
    else
      lines[line]->push_back(static_cast<char>(data[i]));
  }
  in.translated = line == 3;
  // Codes near the entered facility's first code reach the record; the
  // others test the edges of the array.
  const long facilities[] = {0, 3, MAX_FACILITIES - 1};
  in.facility = facilities[in.mode % 3];
  if (in.mode & 4)
    in.code = (in.facility << 12) + static_cast<long>(raw % 4) - 1;
  else
    in.code = static_cast<long>(raw);
  return in;
}

struct Arguments {
  const char* s;
  int d;
  unsigned u;
  long l;
  double f;
  void* p;
};

// Calls errfac_format with one argument per letter of word, in order.
template <typename... A>
int format(char* buf, std::size_t size, long code, const char* word,
           const Arguments& v, A... args) {
  if constexpr (sizeof...(A) < kMaxLetters) {
    switch (*word) {
      case '\0':
        break;
      case 's':
        return format(buf, size, code, word + 1, v, args..., v.s);
      case 'u':
        return format(buf, size, code, word + 1, v, args..., v.u);
      case 'l':
        return format(buf, size, code, word + 1, v, args..., v.l);
      case 'f':
        return format(buf, size, code, word + 1, v, args..., v.f);
      case 'p':
        return format(buf, size, code, word + 1, v, args..., v.p);
      default:
        return format(buf, size, code, word + 1, v, args..., v.d);
    }
  }
  return errfac_format(buf, size, code, args...);
}

template <typename... A>
int report(std::FILE* f, long code, const char* word, const Arguments& v,
           A... args) {
  if constexpr (sizeof...(A) < kMaxLetters) {
    switch (*word) {
      case '\0':
        break;
      case 's':
        return report(f, code, word + 1, v, args..., v.s);
      case 'u':
        return report(f, code, word + 1, v, args..., v.u);
      case 'l':
        return report(f, code, word + 1, v, args..., v.l);
      case 'f':
        return report(f, code, word + 1, v, args..., v.f);
      case 'p':
        return report(f, code, word + 1, v, args..., v.p);
      default:
        return report(f, code, word + 1, v, args..., v.d);
    }
  }
  return errfac_report(f, "fz", code, args...);
}

void check_lookup(long code) {
  const ErrSpecs* rec = errfac_lookup(code);
  if (rec == nullptr) return;
  long fac = code >> 12;
  if (code < 0 || fac >= MAX_FACILITIES || code > errfac[fac].last ||
      rec != &errfac[fac].errlist[code & 0xFFF])
    std::abort();
}

// What the translator was asked and answers. It must be asked only for
// the record of the code being formatted, with that record's own text.
struct Translator {
  const Input* in = nullptr;
  const char* answer = nullptr;

  static const char* translate(long code, const char* text, void* ctx) {
    const auto* self = static_cast<const Translator*>(ctx);
    const ErrSpecs* rec = errfac_lookup(code);
    if (code != self->in->code || rec == nullptr || text != rec->text ||
        *text == '\0')
      std::abort();
    return self->answer;
  }
};

// A text written with no argument: its "%%" as "%" when it holds no other
// conversion, else as it stands. Whether it held one is *converted.
std::string without_arguments(const std::string& text, bool* converted) {
  std::string collapsed;
  *converted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && (i + 1 == text.size() || text[++i] != '%')) {
      *converted = true;
      return text;
    }
    collapsed.push_back(text[i]);
  }
  return collapsed;
}

// With an empty argument word the formatter may read no argument, so the
// message is the translation when it has no conversion, else the text,
// neither with a conversion filled in: a conversion that reached the C
// library would show.
void check_without_arguments(const ErrSpecs* rec, const char* answer,
                             const std::string& message) {
  if (rec == nullptr || (rec->args != nullptr && *rec->args != '\0')) return;
  const std::string text = rec->text == nullptr ? "" : rec->text;
  bool converted = false;
  std::string want = without_arguments(text, &converted);
  if (answer != nullptr && !text.empty()) {
    std::string translated = without_arguments(answer, &converted);
    if (!converted) want = translated;
  }
  if (message != want) std::abort();
}

std::string report_line(long code, const std::string& message) {
  std::string line = "fz: ";
  if (const ErrSpecs* rec = errfac_lookup(code)) {
    const char* sev = errfac_severity_name(rec->severity);
    line += std::string(errfac_facility(code)) + " ";
    line += sev != nullptr ? sev : std::to_string(rec->severity);
    line += ": ";
  }
  return line + message + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  Input in = read_input(data, size);
  // Only as many letters as the harness passes arguments for.
  std::string word = in.word.substr(0, kMaxLetters);
  const ErrSpecs records[] = {
      {static_cast<int>(in.mode >> 3) - 8,
       (in.mode & 8) ? nullptr : word.c_str(),
       (in.mode & 16) ? nullptr : in.text.c_str()},
      {-3, word.c_str(), in.text.c_str()},
  };
  ErrFac& fac = errfac[in.facility];
  fac.last = (in.facility << 12) + ((in.mode & 32) ? -1 : 1);
  fac.longname = "Fuzz";
  fac.errlist = records;

  Arguments v{in.str.c_str(),
              static_cast<int>(in.code),
              static_cast<unsigned>(in.mode) * 40503U,
              in.code,
              static_cast<double>(in.code) / 7.0,
              &in};
  Translator translator{
      &in, in.translation.empty() ? nullptr : in.translation.c_str()};
  if (in.translated) errfac_set_translator(Translator::translate, &translator);
  check_lookup(in.code);
  int full = format(nullptr, 0, in.code, word.c_str(), v);
  if (full < 0) std::abort();
  std::vector<char> whole(static_cast<std::size_t>(full) + 1);
  if (format(whole.data(), whole.size(), in.code, word.c_str(), v) != full)
    std::abort();
  // A buffer of exactly the size given: ASan sees any byte past it.
  std::size_t cut = size % (whole.size() + 1);
  std::vector<char> part(cut);
  if (format(part.data(), cut, in.code, word.c_str(), v) != full ||
      (cut > 0 && std::memcmp(part.data(), whole.data(), cut - 1) != 0) ||
      (cut > 0 && part[cut - 1] != '\0'))
    std::abort();
  const std::string message(whole.data(), static_cast<std::size_t>(full));
  check_without_arguments(errfac_lookup(in.code),
                          in.translated ? translator.answer : nullptr, message);
  std::string line = report_line(in.code, message);
  if (report(sink, in.code, word.c_str(), v) != static_cast<int>(line.size()))
    std::abort();
  errfac_set_translator(nullptr, nullptr);
  fac = ErrFac{};
  return 0;
}
