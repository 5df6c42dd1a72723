# Generates two facilities and builds them with the run-time library: with
# gcc and clang as strict C99, and with g++ and clang++ as C++ against the
# library compiled as C. Each build runs the check program on what the init
# routines stored. Then the same with the sources that tarvex -n writes,
# whose init routines enter the names too; and the names array of a facility
# without codes compiles alone (its table, an empty array, does not). The
# sources that tarvex -p writes pass the prototype warnings as C, and a C++
# program that includes their headers as they are links with them.
set -eu
tool=$1
here=$2
runtime=$3   # the library's source folder
include=$4   # the folder of the configured errors.h
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cp "$here/fileio.err" "$here/netio.err" "$here/empty.err" "$here/check.c" "$work"
mkdir "$work/reg" "$work/named" "$work/proto"
cp "$here/tarvex_t" "$work/reg"
cd "$work"
"$tool" -Rreg fileio netio 2>trace
"$tool" -q -n -Rreg -o named fileio netio empty
"$tool" -q -p -Rreg -o proto fileio netio
cp check.c proto

c_flags="-std=c99 -Wall -Wextra -Wpedantic -Werror -I$include -I."
cxx_flags="-std=c++17 -Wall -Wextra -Wpedantic -Werror -I$include -I."
proto_flags="-std=c99 -Wall -Wextra -Wpedantic -Wstrict-prototypes -Wmissing-prototypes -Werror"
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

  $cc $c_flags -DWITH_NAMES -Inamed -o named-$cc check.c named/fileio.c named/netio.c \
    "$runtime/errors.c" || fail "$cc: C build with names"
  [ "$(./named-$cc)" = "$want" ] || fail "$cc: checks of the C build with names"
  $cxx $cxx_flags -DWITH_NAMES -Inamed -x c++ -o named-$cxx check.c named/fileio.c \
    named/netio.c -x none errors-$cc.o || fail "$cxx: C++ build with names"
  [ "$(./named-$cxx)" = "$want" ] || fail "$cxx: checks of the C++ build with names"

  for f in fileio netio; do
    $cc $proto_flags -I"$include" -Iproto -c -o proto/$f-$cc.o proto/$f.c ||
      fail "$cc: source of tarvex -p under the prototype warnings"
  done
  $cxx $cxx_flags -x c++ -o proto-$cxx proto/check.c -x none proto/fileio-$cc.o \
    proto/netio-$cc.o errors-$cc.o || fail "$cxx: C++ program with the C sources of tarvex -p"
  [ "$(./proto-$cxx)" = "$want" ] || fail "$cxx: checks of the C++ program with tarvex -p"

  { echo '#include "errors.h"'; sed -n '/errnames\[\] = {/,/^};/p' named/empty.c
    echo 'const char *const *names(void) { return EMP_errnames; }'; } > names-only.c
  grep -q '^ NULL$' names-only.c || fail "no names array in the source of a facility without codes"
  $cc $c_flags -c -o names-only-$cc.o names-only.c || fail "$cc: names array without codes"
  $cxx $cxx_flags -x c++ -c -o names-only-$cxx.o names-only.c ||
    fail "$cxx: names array without codes"
done
echo "generated sources build as C and C++ with the run-time library"
