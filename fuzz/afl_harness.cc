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
// exit, every header and source in the directory must be complete or exactly
// what was there before, no temporary may be left, and after a success both
// outputs of every file argument must be complete. An input of odd length finds
// previous outputs for its file arguments, which are not complete, so that
// a run that touches one must replace it whole.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

// A missing file reads as empty.
std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

const char* const kPrevious = "previous output\n";
// Every header and source in the directory before the run.
std::map<std::string, std::string> before;

// The outputs are checked in this directory, so -o, which would put them in
// another, is left out with its value.
std::vector<std::string> without_output_dir(
    const std::vector<std::string>& args) {
  std::vector<std::string> kept;
  std::size_t i = 0;
  for (; i < args.size() && args[i][0] == '-' && args[i] != "--"; ++i) {
    if (args[i].compare(0, 2, "-o") != 0)
      kept.push_back(args[i]);
    else if (args[i].size() == 2)
      ++i;
  }
  if (i < args.size()) kept.insert(kept.end(), args.begin() + i, args.end());
  return kept;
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
  return without_output_dir(args);
}

bool is_output(const std::filesystem::path& p) {
  return p.extension() == ".h" || p.extension() == ".c";
}

bool is_temporary(const std::filesystem::path& p) {
  return p.filename().string().find(".tarvex-") != std::string::npos;
}

bool is_complete(const std::filesystem::path& p, const std::string& text) {
  return ends_with(text, p.extension() == ".h" ? "#endif\n" : "}\n\n");
}

void check_outputs() {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::filesystem::path& p = entry.path();
    if (is_temporary(p)) std::abort();
    if (!is_output(p)) continue;
    std::string text = read_file(p.c_str());
    auto old = before.find(p.string());
    if (!is_complete(p, text) && (old == before.end() || old->second != text))
      std::abort();
  }
}

// Options stop at the first argument that does not begin with '-', or after
// "--".
std::size_t first_file(const std::vector<std::string>& args) {
  std::size_t first = 0;
  while (first < args.size() && args[first][0] == '-')
    if (args[first++] == "--") break;
  return first;
}

std::string base_of(const std::string& arg) {
  return arg.substr(0, arg.find('.'));
}

void make_previous_outputs(const std::vector<std::string>& args) {
  for (std::size_t i = first_file(args); i < args.size(); ++i)
    for (const char* ext : {".h", ".c"})
      write_file((base_of(args[i]) + ext).c_str(), kPrevious);
}

void remember_outputs() {
  for (const auto& entry : std::filesystem::directory_iterator("."))
    if (is_output(entry.path()))
      before[entry.path().string()] = read_file(entry.path().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::string rest((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  std::filesystem::create_directory("reg");
  bool with_previous = rest.size() % 2 == 1;
  std::vector<std::string> args = take_args(rest);
  for (const auto& entry : std::filesystem::directory_iterator("."))
    if (is_output(entry.path()) || is_temporary(entry.path()))
      std::filesystem::remove(entry.path());
  write_file("x.err", take_until(rest, "%%registry\n"));
  write_file("reg/tarvex_t", take_until(rest, "%%local\n"));
  write_file("reg/tarvex_t.loc", rest);
  if (with_previous) make_previous_outputs(args);
  remember_outputs();
  std::vector<char*> argv_out{const_cast<char*>("tarvex")};
  for (std::string& a : args) argv_out.push_back(a.data());
  argv_out.push_back(nullptr);
  std::atexit(check_outputs);
  int status =
      tarvex_main(static_cast<int>(argv_out.size() - 1), argv_out.data());
  for (std::size_t i = first_file(args); i < args.size(); ++i)
    for (const char* ext : {".h", ".c"}) {
      std::filesystem::path out = base_of(args[i]) + ext;
      if (!is_complete(out, read_file(out.c_str()))) std::abort();
    }
  return status;
}
