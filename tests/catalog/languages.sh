# Builds programs of other languages on what tarvex-catalog writes for the
# definitions in languages/, beside the header and table that tarvex writes
# for them, and runs their checks: the X-macro list in C, the error code
# enums in C++, the Rust enums and the Python module.
# Usage: languages.sh xmacro|cxx|rust|python TARVEX TARVEX_CATALOG FIXTURE
#        INCLUDE RUNTIME_SOURCE
set -eu
lang=$1
tarvex=$2
catalog=$3
here=$4
include=$5  # the folder of the configured errors.h and errors.hpp
runtime=$6  # the library's source folder
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }
cp -R "$here"/. "$work"
cd "$work"
defs="fileio words texts"
"$tarvex" -q -Rreg $defs stdname
c_flags="-std=c99 -Wall -Wextra -Wpedantic -Werror -I$include -I. -DMSG_MACRO=\"from_a_macro_%s\""
"$catalog" -Rreg --format=xmacro $defs > languages.h || fail "--format=xmacro"

# What the header and the table hold, as C reads them, for the checks of the
# other languages.
reference() {
  cc $c_flags -o dump dump.c fileio.c words.c texts.c "$runtime/errors.c" || fail "dump: C build"
  ./dump > reference.txt
}

case $lang in
xmacro)
  for cc in gcc clang; do
    command -v $cc >/dev/null || fail "$cc missing"
    $cc $c_flags -o check-$cc check_xmacro.c fileio.c words.c texts.c "$runtime/errors.c" ||
      fail "$cc: build on the X-macro lists"
    ./check-$cc || fail "$cc: checks of the X-macro lists"
  done
  ;;
cxx)
  "$catalog" -Rreg --format=cxx $defs stdname > languages.hpp || fail "--format=cxx"
  cc $c_flags -c fileio.c words.c texts.c stdname.c "$runtime/errors.c"
  for cxx in g++ clang++; do
    command -v $cxx >/dev/null || fail "$cxx missing"
    for std in c++11 c++17 gnu++20; do
      $cxx -std=$std -Wall -Wextra -Wpedantic -Werror -I"$include" -I. -o check-$cxx-$std \
        check_cxx.cc fileio.o words.o texts.o stdname.o errors.o || fail "$cxx -std=$std: build"
      ./check-$cxx-$std || fail "$cxx -std=$std: checks of the error code enums"
    done
  done
  ;;
rust)
  command -v rustc >/dev/null || skip "rustc not installed (Debian package rustc)"
  "$catalog" -Rreg --format=rust $defs > languages.rs || fail "--format=rust"
  reference
  rustc --edition 2018 --test -D warnings -o check_rust check_rust.rs >rustc.log 2>&1 ||
    { cat rustc.log; fail "rustc --edition 2018 --test -D warnings"; }
  ./check_rust -q || fail "checks of the Rust enums"
  rustc --edition 2018 -D warnings -o use_rust use_rust.rs >rustc.log 2>&1 ||
    { cat rustc.log; fail "rustc --edition 2018 -D warnings on the file as a module"; }
  [ "$(./use_rust)" = "FIO_NOTFOUND file %s not found" ] || fail "the file as a module"
  ;;
python)
  "$catalog" -Rreg --format=python $defs > languages.py || fail "--format=python"
  reference
  python3 check_python.py reference.txt || fail "checks of the Python module"
  ;;
*)
  fail "no language $lang"
  ;;
esac
echo "$lang: checks pass"
