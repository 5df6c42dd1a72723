# The README's Windows cross build from Linux, its commands taken from the
# section as they stand and run in a copy of the source tree: the build
# machine's tools, the run-time library for Windows and its install (into a
# staging directory, through DESTDIR), then a project of its own built on
# that install with it on CMAKE_FIND_ROOT_PATH, whose program runs under
# Wine where Wine is. Then what a cross build says when it lacks a
# GoogleTest for the target, or the tools that the bundled example needs.
set -eu
source=$1   # the tarvex source tree
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/readme_block.sh"
command -v x86_64-w64-mingw32-gcc-posix >/dev/null ||
  skip "x86_64-w64-mingw32-gcc-posix missing (Debian package gcc-mingw-w64-x86-64)"
source=$(cd "$source" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The section's fenced blocks in order: the native build, the cross build
# and its install, the project built on that install.
block() { readme_block "$source/README.md" "## Windows" "$1"; }
tree="$work/tarvex"
mkdir "$tree"
tar -C "$source" --exclude=./.git --exclude='./build*' -cf - . | tar -C "$tree" -xf -
block 2 >"$work/cross.sh"
block 3 >"$work/myapp.sh"
grep -q 'mingw-w64.cmake' "$work/cross.sh" || fail "the section's second block is not the cross build"
grep -q 'myapp' "$work/myapp.sh" || fail "the section's third block is not the project's"

stage="$work/stage"
(cd "$tree" && DESTDIR="$stage" sh -eu "$work/cross.sh") >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "the README's cross build"; }
[ -f "$stage/opt/win64/share/cmake/tarvex/tarvexConfig.cmake" ] ||
  fail "the cross build installed no CMake package under /opt/win64"
[ -f "$tree/build-win/examples/demo.exe" ] || fail "the cross build with the host's tools made no example"

# The project: a program on two generated facilities. Its install is in the
# staging directory, so that is the root the README's /opt/win64 stands for.
mkdir -p "$tree/myapp/registry"
cp "$source/tests/cgen/check.c" "$source/tests/cgen/fileio.err" "$source/tests/cgen/netio.err" "$tree/myapp"
cp "$source/tests/cgen/tarvex_t" "$tree/myapp/registry"
cat >"$tree/myapp/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(myapp C)
find_package(tarvex CONFIG REQUIRED)
add_executable(check check.c)
tarvex_generate(TARGET check DEFINITIONS fileio.err netio.err REGISTRY registry)
EOF
sed "s|=/opt/win64|=$stage/opt/win64|" "$work/myapp.sh" >"$work/myapp-staged.sh"
(cd "$tree" && sh -eu "$work/myapp-staged.sh") >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "the README's project on the installed package"; }
if command -v wine >/dev/null; then
  seen=$(WINEDEBUG=-all wine "$tree/build-myapp/check.exe" 2>/dev/null | tr -d '\r')
  [ "$seen" = "check: FileIO ERROR: file in.txt not found" ] || fail "the project's program under Wine: $seen"
fi

# Without a GoogleTest for the target, and without the build machine's tools.
cross() {  # configure a cross build of the library into $work/log
  rm -rf "$tree/build-x"
  (cd "$tree" && PATH=/usr/bin:/bin cmake -S . -B build-x -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DTARVEX_PROGRAMS=OFF "$@") >"$work/log" 2>&1
}
if cross; then fail "a cross build with the tests and no GoogleTest for the target configured"; fi
tr -s ' \n' '  ' <"$work/log" | grep -qF "The unit tests of a cross build need GoogleTest built for the target machine: configure with -DTARVEX_GTEST_SOURCE=/usr/src/googletest" ||
  { cat "$work/log"; fail "no message naming TARVEX_GTEST_SOURCE"; }
cross -DBUILD_TESTING=OFF || { cat "$work/log"; fail "a cross build without the tools the example needs"; }
tr -s ' \n' '  ' <"$work/log" | grep -qF "The bundled example is left out: it needs a tarvex and a tarvex-lint that this machine runs" ||
  { cat "$work/log"; fail "no word that the example is left out"; }
echo "the README's Windows cross build and a project on its install work as written"
