// The one JSON reader of the linter's library (jsonread.h).
#include "jsonread.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>
#include <optional>
#include <set>

const Json* Json::member(std::string_view key) const {
  auto v = std::find_if(items.begin(), items.end(),
                        [key](const Json& m) { return m.key == key; });
  return v == items.end() ? nullptr : &*v;
}

std::string place_of(std::string_view s, std::size_t offset, LineNo line) {
  std::size_t start = s.rfind('\n', offset == 0 ? 0 : offset - 1);
  start = start == std::string_view::npos || offset == 0 ? 0 : start + 1;
  std::size_t column = 1;
  for (std::size_t i = start; i < offset; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++column;
  return std::to_string(line) + ":" + std::to_string(column);
}

namespace {

// Deeper than any catalogue, and shallow enough for the reader's stack.
constexpr int MAX_DEPTH = 200;
// More fields than an object of the catalogue or of the language server's
// messages has.
constexpr std::size_t FEW_FIELDS = 16;

// RFC 8259 JSON, nothing more: no comments, no trailing commas, no byte
// order mark.
class JsonReader {
 public:
  JsonReader(std::FILE* in, std::size_t limit, JsonDocument& doc)
      : in_(in), limit_(limit), doc_(doc) {
    // A file is read into room of its size, so that the views of its
    // strings are mostly into the one text.
    struct stat st {};
    if (fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
      doc_.text.reserve(
          std::min(static_cast<std::size_t>(st.st_size) + PIECE, limit_ + 1));
  }
  JsonReader(std::string_view text, JsonDocument& doc)
      : limit_(text.size()), doc_(doc), eof_(true) {
    doc_.text.assign(text.begin(), text.end());
    check_utf8();
  }

  bool read(Json& out, JsonProblem& problem) {
    more(1);
    bool ok = !bad_utf8_ && value_at_top(out);
    if (io_error_ != 0)
      problem = {"", std::string("cannot read: ") + std::strerror(io_error_)};
    else if (too_big_)
      problem = {"", "larger than " + std::to_string(limit_ >> 20) +
                         " MiB, the most a JSON document may be"};
    else if (bad_utf8_)
      problem = {place_of(buf(), *bad_utf8_, line_at(*bad_utf8_)), "not UTF-8"};
    else if (!ok)
      problem = {place_of(buf(), i_, line_), "not JSON: " + problem_};
    else
      return true;
    return false;
  }

 private:
  // A piece at a time: enough that a catalogue is a few reads, small enough
  // that a stream of what is no JSON ends after one.
  static constexpr std::size_t PIECE = std::size_t{64} * 1024;

  bool value_at_top(Json& out) {
    blanks();
    if (!value(out, 0)) return false;
    blanks();
    return !have(1) || fail("more after the end of the document");
  }

  // Whether `n` more bytes are there from the reader on, reading pieces as
  // needed; false at the end of the input, at a byte that is not UTF-8 and
  // past the limit.
  bool have(std::size_t n) {
    if (i_ + n <= ready_) return true;
    while (doc_.text.size() - i_ < n && !bad_utf8_ && more(n)) {
    }
    return i_ + n <= ready_;
  }
  // Reads the next piece and checks it; false when nothing more came.
  bool more(std::size_t n) {
    if (eof_ || too_big_ || io_error_ != 0) return false;
    std::vector<char>& text = doc_.text;
    std::size_t want = std::min(std::max(n, PIECE), limit_ + 1 - text.size());
    std::size_t old = text.size();
    if (old + want > text.capacity()) grow(old + want);
    text.resize(old + want);
    std::size_t got = std::fread(&text[old], 1, want, in_);
    text.resize(old + got);
    if (got < want) {
      if (std::ferror(in_)) io_error_ = errno != 0 ? errno : EIO;
      eof_ = true;
    }
    if (text.size() > limit_) {
      too_big_ = true;
      text.resize(limit_);
    }
    check_utf8();
    return got > 0;
  }
  // Moves the text into room of at least `n` bytes, twice what it had, and
  // keeps the old room, which the strings read so far may view.
  void grow(std::size_t n) {
    std::vector<char> bigger;
    bigger.reserve(std::min(std::max(n, 2 * doc_.text.capacity()), limit_ + 1));
    bigger.assign(doc_.text.begin(), doc_.text.end());
    if (!doc_.text.empty()) doc_.earlier.push_back(std::move(doc_.text));
    doc_.text = std::move(bigger);
  }
  std::string_view buf() const { return {doc_.text.data(), doc_.text.size()}; }
  // Checks what came since the last check, up to a sequence that the next
  // piece may complete; the parser reads up to the first byte that is not
  // UTF-8.
  void check_utf8() {
    if (bad_utf8_) return;
    std::string_view s = buf();
    ready_ = s.size();
    std::size_t next = checked_;
    while (next < s.size()) {
      if (static_cast<unsigned char>(s[next]) < 0x80) {
        ++next;
        continue;
      }
      std::size_t len = utf8_sequence(s, next);
      if (len == 0 && !eof_ && !too_big_ && s.size() - next < 4) break;
      if (len == 0) {
        bad_utf8_ = next;
        ready_ = next;
        break;
      }
      next += len;
    }
    checked_ = next;
  }
  // The line of a byte, counted only for a message.
  LineNo line_at(std::size_t offset) const {
    std::string_view before = buf().substr(0, offset);
    return 1 +
           static_cast<LineNo>(std::count(before.begin(), before.end(), '\n'));
  }

  bool fail(std::string what) {
    problem_ = std::move(what);
    return false;
  }
  // What is at the reader, for a message.
  std::string found() {
    if (!have(1)) return "the end of the file";
    (void)have(4);
    std::size_t len = std::max<std::size_t>(utf8_sequence(buf(), i_), 1);
    auto c = static_cast<unsigned char>(buf()[i_]);
    if (c < 0x20 || c == 0x7F) {
      std::string byte = "byte 0x";
      append_hex(byte, c);
      return byte;
    }
    return in_quotes(buf().substr(i_, len));
  }
  bool expected(const char* what) {
    return fail(std::string("expected ") + what + ", found " + found());
  }
  bool at(char c) { return have(1) && doc_.text[i_] == c; }
  bool eat(char c) {
    if (!at(c)) return false;
    ++i_;
    return true;
  }
  void blanks() {
    for (; have(1); ++i_) {
      char c = doc_.text[i_];
      if (c == '\n')
        ++line_;
      else if (c != ' ' && c != '\t' && c != '\r')
        return;
    }
  }

  bool value(Json& v, int depth) {
    v.offset = i_;
    v.line = line_;
    bool ok = parse(v, depth);
    v.end = i_;
    return ok;
  }
  bool parse(Json& v, int depth) {
    if (!have(1)) return expected("a value");
    switch (doc_.text[i_]) {
      case '{':
        return depth < MAX_DEPTH ? object(v, depth) : fail("nested too deeply");
      case '[':
        return depth < MAX_DEPTH ? array(v, depth) : fail("nested too deeply");
      case '"':
        v.type = Json::Type::kString;
        return string(v.text);
      case 't':
        return word("true", v, Json::Type::kBoolean);
      case 'f':
        return word("false", v, Json::Type::kBoolean);
      case 'n':
        return word("null", v, Json::Type::kNull);
      default:
        return number(v);
    }
  }

  bool word(std::string_view w, Json& v, Json::Type type) {
    if (!have(w.size()) || buf().substr(i_, w.size()) != w)
      return expected("a value");
    v.type = type;
    v.text = w;
    i_ += w.size();
    return true;
  }

  // The members of an object and the items of an array are read in place
  // into the reader's vectors of their depth. One that fills its vector
  // exactly, as the objects of a list mostly do, having the fields of the
  // one before, takes it whole, and the next starts with as much room;
  // others are moved into a vector of their size, so that none holds more
  // room than it has values.
  bool object(Json& v, int depth) {
    v.type = Json::Type::kObject;
    auto level = static_cast<std::size_t>(depth);
    bool ok = members(items_[level], depth);
    take(v.items, items_[level]);
    return ok;
  }
  bool members(std::vector<Json>& items, int depth) {
    std::set<std::string_view> many;
    ++i_;
    blanks();
    if (eat('}')) return true;
    for (;;) {
      if (!at('"')) return expected("a string that names a field");
      std::size_t key_at = i_;
      LineNo key_line = line_;
      std::string_view key;
      if (!string(key)) return false;
      if (given_before(items, key, many)) {
        i_ = key_at;
        line_ = key_line;
        return fail("field " + in_quotes(key) + " is given twice");
      }
      blanks();
      if (!at(':')) return expected("':'");
      ++i_;
      blanks();
      Json& v = items.emplace_back();
      v.key = key;
      if (!value(v, depth + 1)) return false;
      blanks();
      if (eat('}')) return true;
      if (!at(',')) return expected("',' or '}'");
      ++i_;
      blanks();
    }
  }

  // Whether `key` names one of an object's fields read before it: a few
  // are looked through, more are kept in `many` too, so that an object of
  // millions of fields costs no more than their sorting.
  static bool given_before(const std::vector<Json>& before,
                           std::string_view key,
                           std::set<std::string_view>& many) {
    if (before.size() < FEW_FIELDS)
      return std::any_of(before.begin(), before.end(),
                         [key](const Json& v) { return v.key == key; });
    if (many.empty())
      for (const Json& v : before) many.insert(v.key);
    return !many.insert(key).second;
  }

  bool array(Json& v, int depth) {
    v.type = Json::Type::kArray;
    auto level = static_cast<std::size_t>(depth);
    bool ok = elements(items_[level], depth);
    take(v.items, items_[level]);
    return ok;
  }
  bool elements(std::vector<Json>& items, int depth) {
    ++i_;
    blanks();
    if (eat(']')) return true;
    for (;;) {
      if (!value(items.emplace_back(), depth + 1)) return false;
      blanks();
      if (eat(']')) return true;
      if (!at(',')) return expected("',' or ']'");
      ++i_;
      blanks();
    }
  }

  // The values go into a vector of their own size; the reader's vector of
  // their depth keeps its room for the next list.
  static void take(std::vector<Json>& to, std::vector<Json>& from) {
    to.assign(std::make_move_iterator(from.begin()),
              std::make_move_iterator(from.end()));
    from.clear();
  }

  bool number(Json& v) {
    std::size_t start = i_;
    eat('-');
    std::size_t first_digit = i_;
    if (!digits()) {
      i_ = start;
      return expected("a value");
    }
    if (doc_.text[first_digit] == '0' && i_ - first_digit > 1) {
      i_ = start;
      return fail("a number with a leading zero");
    }
    if (eat('.') && !digits()) return expected("a digit");
    if (eat('e') || eat('E')) {
      if (!eat('+')) eat('-');
      if (!digits()) return expected("a digit");
    }
    v.type = Json::Type::kNumber;
    v.text = buf().substr(start, i_ - start);
    return true;
  }
  bool digits() {
    std::size_t start = i_;
    while (have(1) && doc_.text[i_] >= '0' && doc_.text[i_] <= '9') ++i_;
    return i_ > start;
  }

  // A string without an escape is seen where it is in the text; one with an
  // escape is decoded into a string of the document. The bytes up to a
  // quote, a backslash or a control character go in one piece.
  bool string(std::string_view& out) {
    std::size_t start = ++i_;
    bool escaped = false;
    std::string decoded;
    for (;;) {
      const char* first = doc_.text.data() + i_;
      const char* last = doc_.text.data() + ready_;
      const char* run = first;
      while (run < last && is_plain(*run)) ++run;
      if (escaped) decoded.append(first, static_cast<std::size_t>(run - first));
      i_ += static_cast<std::size_t>(run - first);
      if (!have(1)) return fail("a string that does not end");
      auto c = static_cast<unsigned char>(doc_.text[i_]);
      if (eat('"')) {
        out = escaped ? doc_.decoded.emplace_back(std::move(decoded))
                      : buf().substr(start, i_ - 1 - start);
        return true;
      }
      if (c < 0x20) return fail("a control character in a string: " + found());
      if (c == '\\') {
        if (!escaped) decoded.assign(doc_.text.data() + start, i_ - start);
        escaped = true;
        if (!escape(decoded)) return false;
      }
    }
  }
  static bool is_plain(char c) {
    return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20;
  }

  bool escape(std::string& out) {
    std::size_t start = i_++;
    char c = have(1) ? doc_.text[i_] : '\0';
    if (c != '\0' && std::strchr("\"\\/bfnrt", c)) {
      out += c == 'b'   ? '\b'
             : c == 'f' ? '\f'
             : c == 'n' ? '\n'
             : c == 'r' ? '\r'
             : c == 't' ? '\t'
                        : c;
      ++i_;
      return true;
    }
    if (c != 'u') {
      i_ = start;
      return fail("an unknown escape " + in_quotes(buf().substr(start, 2)));
    }
    ++i_;
    std::optional<unsigned> unit = hex4();
    if (!unit) return i_ = start, fail("'\\u' without four hex digits");
    unsigned cp = *unit;
    if (cp >= 0xD800 && cp <= 0xDBFF && have(2) &&
        buf().substr(i_, 2) == "\\u") {
      std::size_t low_at = i_;
      i_ += 2;
      std::optional<unsigned> low = hex4();
      if (low && *low >= 0xDC00 && *low <= 0xDFFF)
        cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
      else
        i_ = low_at;
    }
    if (cp >= 0xD800 && cp <= 0xDFFF)
      return i_ = start,
             fail("a lone surrogate " + in_quotes(buf().substr(start, 6)) +
                  ", which is no character");
    put_utf8(out, cp);
    return true;
  }
  std::optional<unsigned> hex4() {
    if (!have(4)) return std::nullopt;
    unsigned v = 0;
    const char* p = doc_.text.data() + i_;
    auto [end, ec] = std::from_chars(p, p + 4, v, 16);
    if (ec != std::errc() || end != p + 4 || *p == '-' || *p == '+')
      return std::nullopt;
    i_ += 4;
    return v;
  }

  std::FILE* in_ = nullptr;
  std::size_t limit_;
  JsonDocument& doc_;  // its text: all that was read
  bool eof_ = false;
  bool too_big_ = false;
  int io_error_ = 0;
  std::size_t checked_ = 0;  // as UTF-8, up to here
  std::optional<std::size_t> bad_utf8_;
  std::size_t ready_ = 0;  // what the parser may read: up to a bad byte
  std::size_t i_ = 0;
  LineNo line_ = 1;
  std::string problem_;
  // The values of the arrays and objects being read, by depth.
  std::vector<std::vector<Json>> items_ =
      std::vector<std::vector<Json>>(MAX_DEPTH);
};

}  // namespace

bool read_json(std::FILE* in, JsonDocument& out, JsonProblem& problem,
               std::size_t limit) {
  out = JsonDocument();
  return JsonReader(in, limit, out).read(out.root, problem);
}

bool read_json(std::string_view in, JsonDocument& out, JsonProblem& problem) {
  out = JsonDocument();
  return JsonReader(in, out).read(out.root, problem);
}
