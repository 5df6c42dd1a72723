// A directory of a test's own, with what it holds listed, written and read
// as bytes: the ground the tests of each platform layer stand on.
#ifndef TARVEX_TESTS_SCRATCH_H
#define TARVEX_TESTS_SCRATCH_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core.h"

class ScratchDir : public ::testing::Test {
 protected:
  // Each platform makes it its own way; "" where it cannot.
  virtual std::string make_directory() = 0;

  void SetUp() override {
    dir_ = make_directory();
    ASSERT_FALSE(dir_.empty());
  }
  // Removed with what is left in it.
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string at(const std::string& name) const {
    return dir_ +
           static_cast<char>(std::filesystem::path::preferred_separator) + name;
  }
  // Through std::filesystem, whose reading is large-file ready: a 32-bit
  // readdir() under qemu-user meets the host's 64-bit directory offsets
  // and reads nothing.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir_, ec), end;
         !ec && it != end; it.increment(ec))
      names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void write(const std::string& name, const std::string& text) const {
    std::FILE* f = std::fopen(at(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
    ASSERT_EQ(std::fclose(f), 0);
  }
  std::string read(const std::string& name) const {
    int err = 0;
    InStream in = open_readable(at(name), err);
    std::string text;
    if (in) read_whole(in.get(), text);
    return text;
  }

  std::string dir_;
};

#endif  // TARVEX_TESTS_SCRATCH_H
