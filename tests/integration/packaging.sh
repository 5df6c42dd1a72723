# What can be checked here of the recipes in packaging/, none of whose
# tools (vcpkg, conan, brew, a Bazel 6 for the registry's module) is in
# Debian: each file parses (JSON, Python, Ruby, YAML), each says the
# project's version, the registry's MODULE.bazel is the project's; and the
# CMake steps the recipes call, run by hand as they run them: the whole
# package, and the run-time library alone as a cross build makes it, whose
# tarvex_generate then runs the build machine's programs, named by vcpkg's
# wrapper or found on the PATH as Conan's build context puts them there.
# Last, the formula's own test on the install.
set -eu
source=$1   # the tarvex source tree
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
command -v ruby >/dev/null || skip "ruby missing (Debian package ruby)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pkg="$source/packaging"
bcr="$pkg/bcr/modules/tarvex"

for f in "$pkg/vcpkg/tarvex/vcpkg.json" "$bcr/metadata.json" "$bcr"/*/source.json; do
  python3 -m json.tool "$f" >/dev/null || fail "$f is no JSON"
done
python3 -c 'import ast, sys; ast.parse(open(sys.argv[1]).read(), sys.argv[1])' \
  "$pkg/conan/conanfile.py" || fail "conanfile.py is no Python"
ruby -c "$pkg/homebrew/tarvex.rb" >/dev/null || fail "tarvex.rb is no Ruby"
for f in "$bcr"/*/presubmit.yml; do
  ruby -ryaml -e 'YAML.load_file(ARGV[0])' "$f" || fail "$f is no YAML"
done

version=$(sed -n 's/^project(tarvex VERSION \([0-9.]*\) .*/\1/p' "$source/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
python3 - "$version" "$pkg/vcpkg/tarvex/vcpkg.json" "$bcr/metadata.json" <<'PY' || fail "a JSON file says another version"
import json, sys
version, port, metadata = sys.argv[1:]
assert json.load(open(port))["version"] == version, port
assert version in json.load(open(metadata))["versions"], metadata
PY
grep -qx "    version = \"$version\"" "$pkg/conan/conanfile.py" || fail "conanfile.py is not of $version"
grep -q "^  url \".*/tarvex-$version\\.tar\\.gz\"$" "$pkg/homebrew/tarvex.rb" || fail "tarvex.rb is not of $version"
grep -q "\"strip_prefix\": \"tarvex-$version\"" "$bcr/$version/source.json" || fail "no source.json of $version"
cmp "$source/MODULE.bazel" "$bcr/$version/MODULE.bazel" || fail "the registry's MODULE.bazel is not the project's"
grep -qx "directory = tarvex-$version" "$pkg/wrapdb/tarvex.wrap" || fail "tarvex.wrap is not of $version"

# The recipes' configure, build and install: vcpkg's and Conan's with their
# options, Homebrew's with its own.
build() {  # $1: build directory, $2: prefix, then CMake options
  dir=$1 prefix=$2
  shift 2
  cmake -S "$source" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DTARVEX_BUILD_EXAMPLES=OFF "$@" >"$work/log" 2>&1 &&
    cmake --build "$dir" -j4 >>"$work/log" 2>&1 &&
    cmake --install "$dir" --prefix "$prefix" >>"$work/log" 2>&1 ||
    { cat "$work/log"; fail "cmake $*"; }
}
build "$work/build" "$work/full" -DTARVEX_PROGRAMS=ON
build "$work/build-lib" "$work/lib" -DTARVEX_PROGRAMS=OFF
for f in bin/tarvex bin/tarvex-lint bin/tarvex-catalog share/cmake/tarvex/tarvexConfig.cmake \
         include/tarvex/errors.h lib/libtarvex-errors.a lib/pkgconfig/tarvex-errors.pc; do
  [ -f "$work/full/$f" ] || fail "the package lacks $f"
done
[ ! -e "$work/lib/bin" ] || fail "the library alone installs programs"
[ -f "$work/lib/share/cmake/tarvex/tarvexGenerate.cmake" ] || fail "the library alone has no tarvex_generate"
# vcpkg_cmake_config_fixup points the imported programs into tools/tarvex/ by
# rewriting these paths.
grep -q '"${_IMPORT_PREFIX}/bin/tarvex-lint"' "$work/full/share/cmake/tarvex/tarvexTargets-release.cmake" ||
  fail "the exported programs are not under \${_IMPORT_PREFIX}/bin"

# A project of the library alone, as the target of a cross build sees it.
# With VCPKG the wrapper of the port runs first, as vcpkg's find_package does.
mkdir -p "$work/app" "$work/host-triplet/tools"
cp "$source/examples/fileio.err" "$source/examples/demo.c" "$work/app"
cp -r "$source/examples/registry" "$work/app"
cp -r "$work/full/bin" "$work/host-triplet/tools/tarvex"
cat > "$work/app/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(app C)
if(VCPKG)
  macro(_find_package)
    find_package(\${ARGN})
  endmacro()
  set(ARGS tarvex CONFIG REQUIRED)
  set(VCPKG_INSTALLED_DIR "$work")
  set(VCPKG_HOST_TRIPLET host-triplet)
  include("$pkg/vcpkg/tarvex/vcpkg-cmake-wrapper.cmake")
else()
  find_package(tarvex CONFIG REQUIRED)
endif()
add_executable(demo demo.c)
tarvex_generate(TARGET demo REGISTRY \${CMAKE_CURRENT_SOURCE_DIR}/registry DEFINITIONS fileio.err)
EOF
printf 'demo: FileIO ERROR: file data.txt not found\ndemo: FileIO WARNING: short read at record 7\n' > "$work/want"
# Each case: how the build machine's tarvex is given, then the PATH.
while read -r how path; do
  rm -rf "$work/app-build"
  flag=-DVCPKG=OFF
  [ "$how" = vcpkg ] && flag=-DVCPKG=ON
  env PATH="$path" cmake -S "$work/app" -B "$work/app-build" -DCMAKE_PREFIX_PATH="$work/lib" "$flag" \
    >"$work/log" 2>&1 && env PATH="$path" cmake --build "$work/app-build" >>"$work/log" 2>&1 ||
    { cat "$work/log"; fail "$how: the library alone with the build machine's tarvex"; }
  "$work/app-build/demo" 2>&1 | diff -u "$work/want" - || fail "$how: the program"
done <<CASES
vcpkg $PATH
path $work/full/bin:$PATH
CASES

# The formula's test block, by hand on the install.
mkdir "$work/brew" "$work/brew/registry"
cd "$work/brew"
echo '.define FileIO 3' > registry/tarvex_t
printf '.facility FileIO FIO_\n.severity ERROR\nNOTFOUND s "file %%s not found"\n' > fileio.err
"$work/full/bin/tarvex" -q -Rregistry fileio.err || fail "formula test: tarvex"
grep -q "$(printf '#define FIO_NOTFOUND\t\t12288')" fileio.h || fail "formula test: fileio.h"
ruby -e 'src = File.read(ARGV[0]); print src[/\(testpath\/"demo.c"\).write <<~EOS\n(.*?)\n    EOS/m, 1].gsub(/^      /, "")' \
  "$pkg/homebrew/tarvex.rb" > demo.c
cc -I"$work/full/include/tarvex" -I. demo.c fileio.c -L"$work/full/lib" -ltarvex-errors -o demo ||
  fail "formula test: demo.c"
[ "$(./demo)" = "demo: FileIO ERROR: file data.txt not found" ] || fail "formula test: the program's message"
echo "packaging recipes parse, agree on $version, and their CMake steps build"
