# Runs the bundled Makefile: both files from one run under -j, quietly, with
# the trace in a file; nothing to do on a second run; a registry change
# remakes; a definition error shows the whole trace, leaves the previous
# outputs as they were and make with work to do; the fix builds again; a
# tarvex that is not there is named with the way to give it.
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
# Counts the runs of tarvex.
printf '#!/bin/sh\necho run >> "%s/runs"\nexec "%s" "$@"\n' "$work" "$tool" > counting-tarvex
chmod +x counting-tarvex
TARVEX="$work/counting-tarvex"
make -j4 TARVEX="$TARVEX" >log 2>&1 || { cat log; fail "first make"; }
[ "$(wc -l < runs)" -eq 1 ] || fail "tarvex did not run exactly once"
[ ! -s log ] || { cat log; fail "a successful make printed something"; }
grep -qx 'open_istream> fileio.err' fileio.trace || fail "no trace in fileio.trace"
cmp fileio.h "$expected/fileio.h" || fail "fileio.h differs"
cmp fileio.c "$expected/fileio.c" || fail "fileio.c differs"
make -q TARVEX="$TARVEX" || fail "second make has work to do"

sleep 1
echo '.define FileIO 9' > registry/tarvex_t
if make -q TARVEX="$TARVEX"; then fail "registry change not seen"; fi
make TARVEX="$TARVEX" >log 2>&1 || fail "make after registry change"
grep -q '^#define FIO_FACILITY		9$' fileio.h || fail "registry change not in fileio.h"

sleep 1
printf '.severity ERROR\n' > fileio.err
cp fileio.h fileio.h.before
cp fileio.c fileio.c.before
if make TARVEX="$TARVEX" >log 2>&1; then fail "definition error did not fail make"; fi
cmp -s fileio.h fileio.h.before && cmp -s fileio.c fileio.c.before ||
  fail "failed run changed an output"
if make -q TARVEX="$TARVEX"; then fail "after a failed run make has nothing to do"; fi
printf 'open_istream> fileio.err\nopen_ostream> fileio.h\nopen_ostream> fileio.c\n.severity ERROR\ntarvex> missing facility definition\n' > want
head -5 log | diff -u want - || fail "failed make does not show the whole trace"
cp "$examples/fileio.err" fileio.err
make TARVEX="$TARVEX" >log 2>&1 || fail "make after the fix"
[ -f fileio.h ] && [ -f fileio.c ] || fail "no outputs after the fix"

make clean >/dev/null
if make TARVEX="$work/no-such-tarvex" >log 2>&1; then fail "make without tarvex succeeded"; fi
grep -qxF "$work/no-such-tarvex not found: run make TARVEX=/path/to/tarvex" log || { cat log; fail "no hint for TARVEX"; }
echo "make rule works"
