// Reads a project's settings file and finds the definition files its
// patterns name.
#include "settings_file.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string_view>

#include "lint.h"

namespace fs = std::filesystem;

namespace {

// Empty parts are dropped, so "/a//b/" gives the same parts as "a/b". The parts are views into
// `path`, which must outlive them.
std::vector<std::string_view> split_parts(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

// '*' and '?' within one part; a backtracking match of at most one star at
// a time, so linear in practice for the short names of files.
bool part_matches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and the rest is tried again. With
      // "*.err" and "a.b.err" it grows from nothing to "a.b", after which ".err" fits.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// `p` and `n` are the first parts not yet matched; both lists must run out together.
bool parts_match(const std::vector<std::string_view>& pattern, std::size_t p,
                 const std::vector<std::string_view>& path, std::size_t n) {
  if (p == pattern.size()) return n == path.size();
  if (pattern[p] == "**") {
    for (std::size_t skip = n; skip <= path.size(); ++skip)
      if (parts_match(pattern, p + 1, path, skip)) return true;
    return false;
  }
  return n < path.size() && part_matches(pattern[p], path[n]) &&
         parts_match(pattern, p + 1, path, n + 1);
}

bool has_wildcard(const std::string& word) {
  return word.find_first_of("*?") != std::string::npos;
}

// Every regular file under `root`, relative to it, '/' between the parts.
std::vector<std::string> files_under(const std::string& root) {
  std::vector<std::string> found;
  std::error_code ec;
  fs::recursive_directory_iterator it(
      root, fs::directory_options::skip_permission_denied, ec);
  // An error ends the walk, and the files found up to then are still returned.
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (it->is_directory(ec)) {
      // Must come before the increment, which would otherwise enter the directory. Files whose own
      // names begin with a dot are still listed.
      if (!name.empty() && name[0] == '.') it.disable_recursion_pending();
    } else if (it->is_regular_file(ec)) {
      found.push_back(it->path().lexically_relative(root).generic_string());
    }
  }
  // The order of directory entries is unspecified; sorting makes the result repeatable.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

bool matches_pattern(const std::string& pattern, const std::string& path) {
  return parts_match(split_parts(pattern), 0, split_parts(path), 0);
}

// Files follow the order of the patterns, by name within each, and a repeated one keeps its first
// place: "b.err" then "*.err" gives b.err, a.err.
std::vector<std::string> expand_patterns(
    const std::string& root, const std::vector<std::string>& patterns) {
  std::vector<std::string> files;
  std::set<std::string> seen;
  std::vector<std::string> under;
  bool listed = false;
  for (const std::string& pattern : patterns) {
    if (!has_wildcard(pattern)) {
      if (seen.insert(pattern).second) files.push_back(pattern);
      continue;
    }
    // The tree is walked at most once, and only if some pattern has a wildcard.
    if (!listed) under = files_under(root), listed = true;
    for (const std::string& file : under)
      if (matches_pattern(pattern, file) && seen.insert(file).second)
        files.push_back(file);
  }
  return files;
}

// Options are appended to those already in `out`, while `out.files` is replaced.
bool read_settings_file(const std::string& path, SettingsFile& out,
                        std::string& problem) {
  int err = 0;
  InStream in = open_readable(path, err);
  std::string text;
  if (!in || !read_whole(in.get(), text)) {
    problem = "cannot read " + path;
    return false;
  }
  std::vector<std::string> patterns;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_right(line);
    while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() != '-') {
      patterns.emplace_back(line);
      continue;
    }
    // Only the first blank splits, and quotes mean nothing: "--baseline my file" gives
    // "--baseline" and "my file".
    std::size_t blank = line.find_first_of(" \t");
    out.options.emplace_back(line.substr(0, blank));
    if (blank == std::string_view::npos) continue;
    std::string_view value = line.substr(blank);
    while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
    out.options.emplace_back(value);
  }
  // Options alone do not count as patterns, so a file of only options still gets the default.
  if (patterns.empty()) patterns.emplace_back(DEFAULT_PATTERN);
  // A bare file name has an empty parent path, which cannot be walked, so "." takes its place. The
  // resulting names are relative to this directory, not joined to it.
  out.files = expand_patterns(fs::path(path).parent_path().string().empty()
                                  ? "."
                                  : fs::path(path).parent_path().string(),
                              patterns);
  return true;
}
