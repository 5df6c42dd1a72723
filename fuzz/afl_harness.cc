// AFL++ harness for the whole program: splits the input file into a
// definition file and the two registry files, then runs tarvex on them in
// the current directory, as `tarvex -Rreg x`. The parts are separated by
// lines "%%registry\n" and "%%local\n"; a missing part is an empty file.
// An input that begins with a line "%%args ..." gives the arguments instead,
// separated by spaces, to reach the options and the cycles over several
// files. Slashes are dropped from them, so whatever the fuzzer makes of them
// names files in this directory only.
// Besides crashes and sanitizer reports it aborts when a run leaves a broken
// output: at the end, whether tarvex returned or ended the process through
// exit, every header and source in the directory must be complete, and
// after a success both outputs of every file argument must be there.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

std::vector<std::string> take_args(std::string& rest) {
  std::vector<std::string> args;
  if (rest.compare(0, 7, "%%args ") != 0) return {"-Rreg", "x"};
  std::string line = take_until(rest, "\n").substr(7);
  line.erase(std::remove(line.begin(), line.end(), '/'), line.end());
  std::size_t start = 0;
  for (std::size_t end; (end = line.find(' ', start)) != std::string::npos;
       start = end + 1)
    args.push_back(line.substr(start, end - start));
  args.push_back(line.substr(start));
  // An argument, like every C string, ends at its first NUL.
  for (std::string& arg : args) arg.resize(std::strlen(arg.c_str()));
  return args;
}

bool is_output(const std::filesystem::path& p) {
  return p.extension() == ".h" || p.extension() == ".c";
}

void check_outputs() {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::filesystem::path& p = entry.path();
    if (is_output(p) &&
        !ends_with(p.c_str(), p.extension() == ".h" ? "#endif\n" : "}\n\n"))
      std::abort();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::string rest((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  std::filesystem::create_directory("reg");
  std::vector<std::string> args = take_args(rest);
  for (const auto& entry : std::filesystem::directory_iterator("."))
    if (is_output(entry.path())) std::filesystem::remove(entry.path());
  write_file("x.err", take_until(rest, "%%registry\n"));
  write_file("reg/tarvex_t", take_until(rest, "%%local\n"));
  write_file("reg/tarvex_t.loc", rest);
  std::vector<char*> argv_out{const_cast<char*>("tarvex")};
  for (std::string& a : args) argv_out.push_back(a.data());
  argv_out.push_back(nullptr);
  std::atexit(check_outputs);
  int status =
      tarvex_main(static_cast<int>(argv_out.size() - 1), argv_out.data());
  // Options stop at the first argument that does not begin with '-'.
  std::size_t first = 0;
  while (first < args.size() && args[first][0] == '-') ++first;
  for (std::size_t i = first; i < args.size(); ++i) {
    std::string base = args[i].substr(0, args[i].find('.'));
    if (!std::filesystem::exists(base + ".h") ||
        !std::filesystem::exists(base + ".c"))
      std::abort();
  }
  return status;
}
