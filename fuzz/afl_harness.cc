// AFL++ harness for the whole program: splits the input file into a
// definition file and the two registry files, then runs tarvex on them in
// the current directory, as `tarvex -Rreg x`. The parts are separated by
// lines "%%registry\n" and "%%local\n"; a missing part is an empty file.
// Besides crashes and sanitizer reports it aborts when a run leaves a broken
// output: a success must leave both files complete, a failure (tarvex ends
// the process through exit) neither of them.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

int tarvex_main(int argc, char** argv);

namespace {

void write_file(const char* path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Takes the part of `rest` before `marker` and leaves what follows it.
std::string take_until(std::string& rest, const std::string& marker) {
  std::size_t at = rest.find(marker);
  std::string part = rest.substr(0, at);
  rest =
      at == std::string::npos ? std::string() : rest.substr(at + marker.size());
  return part;
}

// A missing file reads as empty, so it has no such end either.
bool ends_with(const char* path, const std::string& tail) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool returned = false;

void check_failed_run() {
  if (!returned &&
      (std::filesystem::exists("x.h") || std::filesystem::exists("x.c")))
    std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::string rest((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  std::filesystem::create_directory("reg");
  std::remove("x.h");
  std::remove("x.c");
  write_file("x.err", take_until(rest, "%%registry\n"));
  write_file("reg/tarvex_t", take_until(rest, "%%local\n"));
  write_file("reg/tarvex_t.loc", rest);
  char prog[] = "tarvex", opt[] = "-Rreg", file[] = "x";
  char* args[] = {prog, opt, file, nullptr};
  std::atexit(check_failed_run);
  int status = tarvex_main(3, args);
  returned = true;
  if (!ends_with("x.h", "#endif\n") || !ends_with("x.c", "}\n\n")) std::abort();
  return status;
}
