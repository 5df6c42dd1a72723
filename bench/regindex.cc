// The registry index's build against its yardstick, one read of the same
// file, in one process: rounds of a read of the file (open, tarvex's own
// whole-file read into a new string, close) and of an index built on the
// text read, each timed with the monotonic clock. Prints the least and the
// median of each and their ratios. The file's pages are in the page cache
// after the first round, as they are when tarvex reads a registry in a build.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarvex.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start)
      .count();
}

std::string read_file(const char* path) {
  int err = 0;
  InStream strm = open_readable(path, err);
  std::string text;
  if (!strm || !read_whole(strm.get(), text)) fatal("regindex: cannot read\n");
  return text;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  start_run("regindex: out of memory\n");
  if (argc < 3) fatal("usage: regindex REGISTRY NAME [ROUNDS]\n");
  int rounds = argc > 3 ? std::atoi(argv[3]) : 200;
  if (rounds < 1) fatal("regindex: ROUNDS must be positive\n");
  std::vector<double> reads;
  std::vector<double> builds;
  long found = 0;
  for (int i = 0; i < rounds; ++i) {
    Clock::time_point start = Clock::now();
    std::string text = read_file(argv[1]);
    reads.push_back(ms_since(start));
    start = Clock::now();
    RegistryIndex index(text);
    builds.push_back(ms_since(start));
    found += index.code(argv[2]);
  }
  double read_min = *std::min_element(reads.begin(), reads.end());
  double build_min = *std::min_element(builds.begin(), builds.end());
  std::printf("read   least %.3f ms, median %.3f ms\n", read_min,
              median(reads));
  std::printf("index  least %.3f ms, median %.3f ms\n", build_min,
              median(builds));
  std::printf("ratio  least %.2f, median %.2f (code %ld)\n",
              build_min / read_min, median(builds) / median(reads),
              found / rounds);
  return 0;
}
