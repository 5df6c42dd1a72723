# Generates two facilities and builds them with the run-time library: with
# gcc and clang as strict C99, and with g++ and clang++ as C++ against the
# library compiled as C. Each build runs the check program on what the init
# routines stored.
set -eu
tool=$1
here=$2
runtime=$3   # the library's source folder
include=$4   # the folder of the configured errors.h
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cp "$here/fileio.err" "$here/netio.err" "$here/check.c" "$work"
mkdir "$work/reg"
cp "$here/tarvex_t" "$work/reg"
cd "$work"
"$tool" -Rreg fileio netio 2>trace

c_flags="-std=c99 -Wall -Wextra -Wpedantic -Werror -I$include -I."
cxx_flags="-std=c++17 -Wall -Wextra -Wpedantic -Werror -I$include -I."
want='check: FileIO ERROR: file in.txt not found'
for pair in gcc:g++ clang:clang++; do
  cc=${pair%:*}
  cxx=${pair#*:}
  command -v "$cc" >/dev/null && command -v "$cxx" >/dev/null || fail "$cc or $cxx missing"
  $cc $c_flags -o check-$cc check.c fileio.c netio.c "$runtime/errors.c" ||
    fail "$cc: C build"
  [ "$(./check-$cc)" = "$want" ] || fail "$cc: checks of the C build"
  $cc $c_flags -c -o errors-$cc.o "$runtime/errors.c"
  $cxx $cxx_flags -x c++ -o check-$cxx check.c fileio.c netio.c -x none errors-$cc.o ||
    fail "$cxx: C++ build"
  [ "$(./check-$cxx)" = "$want" ] || fail "$cxx: checks of the C++ build"
done
echo "generated sources build as C and C++ with the run-time library"
