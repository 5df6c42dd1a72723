// The JSON reader: what it makes of a document read in pieces, where a
// piece ends inside a character or past the size it allows.
#include "jsonread.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

namespace {

struct Closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// `text` behind a stream, as a file on disk is read.
std::unique_ptr<std::FILE, Closer> stream_of(const std::string& text) {
  std::unique_ptr<std::FILE, Closer> f(std::tmpfile());
  EXPECT_TRUE(f);
  EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), f.get()), text.size());
  std::rewind(f.get());
  return f;
}

struct Read {
  bool ok;
  JsonProblem problem;
  JsonDocument doc;
  const Json& root() const { return doc.root; }
};

Read read_stream(const std::string& text, std::size_t limit = JSON_SIZE_LIMIT) {
  auto f = stream_of(text);
  Read r{};
  r.ok = read_json(f.get(), r.doc, r.problem, limit);
  if (r.ok) {
    EXPECT_EQ(r.doc.view(), text);
  }
  return r;
}

// 70,000 two-byte characters: several pieces, one of which ends inside one.
const std::string LONG_TEXT = [] {
  std::string s;
  for (int i = 0; i < 70000; ++i) s += "\xc3\xa9";
  return s;
}();

TEST(JsonRead, CharactersAcrossPiecesAreWhole) {
  Read r = read_stream("{\"x\": \"" + LONG_TEXT + "\"}");
  ASSERT_TRUE(r.ok) << r.problem.place << ": " << r.problem.what;
  ASSERT_EQ(r.root().type, Json::Type::kObject);
  const Json* x = r.root().member("x");
  ASSERT_TRUE(x);
  EXPECT_EQ(x->text, LONG_TEXT);
}

TEST(JsonRead, ProblemsInALaterPieceHaveTheirPlace) {
  const struct {
    const char* what;
    std::string text;
    std::string place;
    std::string problem;
  } cases[] = {
      {"a byte that is not UTF-8", "[\n\"" + LONG_TEXT + "\xff\"]", "2:70002",
       "not UTF-8"},
      {"a NUL", "[\n\"" + LONG_TEXT + std::string("\", \0]", 5), "2:70005",
       "not JSON: expected a value, found byte 0x00"},
      {"the end inside a string", "[\n\"" + LONG_TEXT, "2:70002",
       "not JSON: a string that does not end"},
  };
  for (const auto& c : cases) {
    Read r = read_stream(c.text);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.problem.place, c.place) << c.what;
    EXPECT_EQ(r.problem.what, c.problem) << c.what;
  }
}

TEST(JsonRead, RefusesWhatIsLargerThanTheLimit) {
  const std::size_t mib = std::size_t{1} << 20;
  std::string fits = "[" + std::string(mib - 2, ' ') + "]";
  EXPECT_TRUE(read_stream(fits, mib).ok);
  Read r = read_stream(fits + " ", mib);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.problem.place, "");
  EXPECT_EQ(r.problem.what,
            "larger than 1 MiB, the most a JSON document may be");
}

TEST(JsonRead, ReadsTextHeldInMemory) {
  JsonDocument doc;
  JsonProblem problem;
  ASSERT_TRUE(read_json("{\"a\": [1, \"\\u00e9\"]}", doc, problem));
  EXPECT_EQ(doc.root.member("a")->items[1].text, "\xc3\xa9");
  EXPECT_FALSE(read_json("{\"a\": 1, \"a\": 2}", doc, problem));
  EXPECT_EQ(problem.place, "1:10");
  EXPECT_EQ(problem.what, "not JSON: field 'a' is given twice");
}

// An object's fields are looked through while they are few and kept in a
// set once they are many: a field given twice is found either way, at its
// second key, however many fields come between.
TEST(JsonRead, FindsAFieldGivenTwiceInObjectsOfAnySize) {
  auto object = [](int fields, int again) {
    std::string text = "{";
    for (int i = 0; i < fields; ++i)
      text += (i > 0 ? ", " : "") + std::string("\"k") + std::to_string(i) +
              "\": " + std::to_string(i);
    return text +
           (again >= 0 ? ", \"k" + std::to_string(again) + "\": 0" : "") + "}";
  };
  const struct {
    int fields;
    int again;  // the field given again after the others; -1 for none
  } cases[] = {{3, -1}, {3, 1}, {15, 14}, {16, 0}, {40, -1}, {40, 2}, {40, 39}};
  for (const auto& c : cases) {
    std::string text = object(c.fields, c.again);
    JsonDocument doc;
    const Json& root = doc.root;
    JsonProblem problem;
    bool ok = read_json(text, doc, problem);
    EXPECT_EQ(ok, c.again < 0) << text;
    if (ok) {
      EXPECT_EQ(root.items.size(), static_cast<std::size_t>(c.fields));
      EXPECT_EQ(root.member("k" + std::to_string(c.fields - 1))->text,
                std::to_string(c.fields - 1));
      continue;
    }
    std::size_t key = text.rfind(", ") + 2;
    EXPECT_EQ(problem.place, "1:" + std::to_string(key + 1)) << text;
    EXPECT_EQ(problem.what, "not JSON: field 'k" + std::to_string(c.again) +
                                "' is given twice")
        << text;
  }
}

// The objects and arrays of a list are read into the room the one before
// left: each has its own values whatever the sizes before it, and holds no
// more room than they need, so that a document of many small ones stays
// small.
TEST(JsonRead, ListsOfObjectsAndArraysOfChangingSizes) {
  const std::size_t sizes[] = {6, 6, 6, 3, 6, 0, 20, 20, 6, 1, 1, 0, 0, 17};
  std::string objects;
  std::string arrays;
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    objects += i > 0 ? ", {" : "{";
    arrays += i > 0 ? ", [" : "[";
    for (std::size_t j = 0; j < sizes[i]; ++j) {
      std::string value = std::to_string(i * 100 + j);
      objects += (j > 0 ? ", \"k" : "\"k") + std::to_string(j) + "\": " + value;
      arrays += (j > 0 ? ", " : "") + value;
    }
    objects += "}";
    arrays += "]";
  }
  Read r = read_stream("{\"objects\": [" + objects + "], \"arrays\": [" +
                       arrays + "]}");
  ASSERT_TRUE(r.ok) << r.problem.place << ": " << r.problem.what;
  for (const char* list : {"objects", "arrays"}) {
    const Json* items = r.root().member(list);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->items.size(), std::size(sizes)) << list;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
      const Json& item = items->items[i];
      ASSERT_EQ(item.items.size(), sizes[i]) << list << " " << i;
      EXPECT_EQ(item.items.capacity(), sizes[i]) << list << " " << i;
      for (std::size_t j = 0; j < sizes[i]; ++j) {
        std::string value = std::to_string(i * 100 + j);
        EXPECT_EQ(item.items[j].text, value) << list << " " << i;
        EXPECT_EQ(item.items[j].key,
                  list[0] == 'o' ? "k" + std::to_string(j) : "")
            << list << " " << i;
        if (list[0] == 'o') {
          EXPECT_EQ(item.member("k" + std::to_string(j)), &item.items[j]);
        }
      }
    }
  }
}

}  // namespace

// A stream of unknown size is read into room that grows as it comes, and a
// string with an escape is decoded apart: the strings of every piece, keys
// and values, plain and decoded, are whole after the reading and after the
// document is moved.
TEST(JsonRead, StringsOfAStreamThatOutgrowsItsRoomStayWhole) {
#ifdef _WIN32
  // MinGW's C library has no fmemopen, and every stream it opens on a file
  // has a size; the reader's growing is the same code on every platform.
  GTEST_SKIP() << "no stream without a size to read from (fmemopen)";
#else
  const int count = 30000;  // some 700 KB, read into room of several sizes
  auto key = [](int i) {
    return "k" + std::to_string(i) + (i % 7 ? "" : "\\n");
  };
  auto value = [](int i) {
    return "value " + std::to_string(i) + (i % 5 ? "" : " \\u00e9");
  };
  auto decoded = [](std::string s) {
    for (auto [from, to] : {std::pair{"\\n", "\n"}, {"\\u00e9", "\xc3\xa9"}})
      if (std::size_t at = s.find(from); at != std::string::npos)
        s.replace(at, std::strlen(from), to);
    return s;
  };
  std::string text = "{";
  for (int i = 0; i < count; ++i)
    text += (i > 0 ? ",\n\"" : "\"") + key(i) + "\": [\"" + value(i) + "\", " +
            std::to_string(i) + ", true]";
  text += "}";
  std::unique_ptr<std::FILE, Closer> f(fmemopen(text.data(), text.size(), "r"));
  ASSERT_TRUE(f);
  JsonDocument read;
  JsonProblem problem;
  ASSERT_TRUE(read_json(f.get(), read, problem))
      << problem.place << ": " << problem.what;
  EXPECT_FALSE(read.earlier.empty());
  JsonDocument doc = std::move(read);
  EXPECT_EQ(doc.view(), text);
  ASSERT_EQ(doc.root.items.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const Json& v = doc.root.items[static_cast<std::size_t>(i)];
    ASSERT_EQ(v.key, decoded(key(i))) << i;
    ASSERT_EQ(v.items.size(), 3u) << i;
    EXPECT_EQ(v.items[0].text, decoded(value(i))) << i;
    EXPECT_EQ(v.items[1].text, std::to_string(i)) << i;
    EXPECT_EQ(v.items[2].text, "true") << i;
  }
  EXPECT_EQ(doc.root.member(decoded(key(count - 1))), &doc.root.items.back());
#endif
}
