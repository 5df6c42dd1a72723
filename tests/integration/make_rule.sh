# Runs the bundled Makefile: both files from one run under -j, nothing to do
# on a second run, a registry change remakes, a definition error leaves the
# previous outputs as they were and make with work to do, and the fix builds
# again.
set -eu
tool=$1
examples=$2
expected=$3   # the worked example's outputs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cp "$examples/Makefile" "$examples/fileio.err" "$work"
cp -r "$examples/registry" "$work"
cd "$work"
make -j4 TARVEX="$tool" >log 2>&1 || { cat log; fail "first make"; }
[ "$(grep -c '^open_istream> fileio.err$' log)" -eq 1 ] || fail "tarvex did not run exactly once"
cmp fileio.h "$expected/fileio.h" || fail "fileio.h differs"
cmp fileio.c "$expected/fileio.c" || fail "fileio.c differs"
make -q TARVEX="$tool" || fail "second make has work to do"

sleep 1
echo '.define FileIO 9' > registry/tarvex_t
if make -q TARVEX="$tool"; then fail "registry change not seen"; fi
make TARVEX="$tool" >log 2>&1 || fail "make after registry change"
grep -q '^#define FIO_FACILITY		9$' fileio.h || fail "registry change not in fileio.h"

sleep 1
printf '.severity ERROR\n' > fileio.err
cp fileio.h fileio.h.before
cp fileio.c fileio.c.before
if make TARVEX="$tool" >log 2>&1; then fail "definition error did not fail make"; fi
cmp -s fileio.h fileio.h.before && cmp -s fileio.c fileio.c.before ||
  fail "failed run changed an output"
if make -q TARVEX="$tool"; then fail "after a failed run make has nothing to do"; fi
cp "$examples/fileio.err" fileio.err
make TARVEX="$tool" >log 2>&1 || fail "make after the fix"
[ -f fileio.h ] && [ -f fileio.c ] || fail "no outputs after the fix"
echo "make rule works"
