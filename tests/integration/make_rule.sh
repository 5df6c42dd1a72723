# Runs the bundled Makefile as a user does: both files from one run under
# -j, quietly; the README's command on the example's two files; definition
# files in a subdirectory, in a dotted directory and with a second dot in
# their names, each generated beside itself exactly as a run in its
# directory would; nothing to do on a second run; a change of either
# registry file remakes; a definition
# error shows the whole trace, leaves the previous outputs as they were and
# make with work to do; the fix builds again; a tarvex that is not there is
# named with the way to give it. Then the README's snippet, copied alone
# into a Makefile: every file built, and a loud failure without tarvex.
set -eu
tool=$1
examples=$2
expected=$3   # the worked example's outputs
readme=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/readme_block.sh"

cp "$examples/Makefile" "$examples/fileio.err" "$work"
cp -r "$examples/registry" "$examples/errors.v2" "$work"
cd "$work"
# Counts the runs of tarvex.
printf '#!/bin/sh\necho run >> "%s/runs"\nexec "%s" "$@"\n' "$work" "$tool" > counting-tarvex
chmod +x counting-tarvex
TARVEX="$work/counting-tarvex"
make -j4 TARVEX="$TARVEX" >log 2>&1 || { cat log; fail "first make"; }
[ "$(wc -l < runs)" -eq 1 ] || fail "tarvex did not run exactly once"
[ ! -s log ] || { cat log; fail "a successful make printed something"; }
cmp fileio.h "$expected/fileio.h" || fail "fileio.h differs"
cmp fileio.c "$expected/fileio.c" || fail "fileio.c differs"
make -q TARVEX="$TARVEX" || fail "second make has work to do"

# The README's command, from the example's directory.
make TARVEX="$tool" DEFINITIONS="fileio.err errors.v2/netio.err" >log 2>&1 ||
  { cat log; fail "the README's make command"; }
[ -f errors.v2/netio.h ] && [ -f errors.v2/netio.c ] || fail "the README's make command made no netio outputs"
grep -q '^#ifndef netio_H$' errors.v2/netio.h || fail "errors.v2/netio.h without the guard netio_H"
rm -rf errors.v2

# Definition files in other directories and with a second dot: the outputs
# are those of a run in the file's own directory on its name alone (a
# header guard of the base name, not of the path).
mkdir -p sub lib.v2 ref
sed 's/FileIO FIO_/NetIO NET_/' fileio.err > sub/netio.err
sed 's/FileIO FIO_/Storage STO_/' fileio.err > lib.v2/storage.err
sed 's/FileIO FIO_/Cache CAC_/' fileio.err > lib.v2/cache.v3.err
printf '.define NetIO 5\n.define Storage 7\n.define Cache 8\n' >> registry/tarvex_t
defs="fileio.err sub/netio.err lib.v2/storage.err lib.v2/cache.v3.err"
make -j4 TARVEX="$TARVEX" DEFINITIONS="$defs" >log 2>&1 || { cat log; fail "make in subdirectories"; }
[ ! -s log ] || { cat log; fail "a successful make in subdirectories printed something"; }
for def in sub/netio.err lib.v2/storage.err lib.v2/cache.v3.err; do
  file=$(basename "$def")
  name=${file%%.*}
  cp "$def" "ref/$file"
  (cd ref && "$tool" -R../registry "$file" 2>/dev/null) || fail "reference run on $file"
  for ext in h c; do
    cmp "$(dirname "$def")/$name.$ext" "ref/$name.$ext" || fail "$def: $name.$ext differs from a run in its directory"
  done
done
make -q TARVEX="$TARVEX" DEFINITIONS="$defs" || fail "second make in subdirectories has work to do"
make clean DEFINITIONS="$defs" >/dev/null
for f in fileio.h sub/netio.c lib.v2/cache.h lib.v2/cache.c; do
  [ ! -e "$f" ] || fail "make clean left $f"
done
rm -rf sub lib.v2 ref
cp "$examples/registry/tarvex_t" registry/tarvex_t
rm -f runs
make TARVEX="$TARVEX" >/dev/null 2>&1 || fail "make after the subdirectories"

sleep 1
echo '.define FileIO 9' > registry/tarvex_t
if make -q TARVEX="$TARVEX"; then fail "registry change not seen"; fi
make TARVEX="$TARVEX" >log 2>&1 || fail "make after registry change"
grep -q '^#define FIO_FACILITY		9$' fileio.h || fail "registry change not in fileio.h"
# The local registry is a prerequisite once it exists.
sleep 1
echo '.define Other 4' > registry/tarvex_t.loc
if make -q TARVEX="$TARVEX"; then fail "new tarvex_t.loc not seen"; fi
make TARVEX="$TARVEX" >log 2>&1 || fail "make after tarvex_t.loc appeared"
sleep 1
echo '.define Other 6' > registry/tarvex_t.loc
if make -q TARVEX="$TARVEX"; then fail "tarvex_t.loc change not seen"; fi
make TARVEX="$TARVEX" >log 2>&1 || fail "make after tarvex_t.loc change"

sleep 1
printf '.severity ERROR\n' > fileio.err
cp fileio.h fileio.h.before
cp fileio.c fileio.c.before
if make TARVEX="$TARVEX" >log 2>&1; then fail "definition error did not fail make"; fi
cmp -s fileio.h fileio.h.before && cmp -s fileio.c fileio.c.before ||
  fail "failed run changed an output"
if make -q TARVEX="$TARVEX"; then fail "after a failed run make has nothing to do"; fi
printf 'open_istream> fileio.err\nopen_ostream> ./fileio.h\nopen_ostream> ./fileio.c\n.severity ERROR\ntarvex> missing facility definition\n' > want
head -5 log | diff -u want - || fail "failed make does not show the whole trace"
cp "$examples/fileio.err" fileio.err
make TARVEX="$TARVEX" >log 2>&1 || fail "make after the fix"
[ -f fileio.h ] && [ -f fileio.c ] || fail "no outputs after the fix"

make clean >/dev/null
if make TARVEX="$work/no-such-tarvex" >log 2>&1; then fail "make without tarvex succeeded"; fi
grep -qxF "$work/no-such-tarvex not found: run make TARVEX=/path/to/tarvex" log || { cat log; fail "no hint for TARVEX"; }

# The README's first block of its Make section, alone in a Makefile beside
# the example's files. tarvex comes from PATH, as the snippet's default has it.
mkdir snippet snippet/bin
readme_block "$readme" "## Use from Make" 1 > snippet/Makefile
grep -q '^define tarvex_rule$' snippet/Makefile || fail "the README's first Make block is not the rule"
cp "$examples/fileio.err" snippet
cp -r "$examples/registry" "$examples/errors.v2" snippet
ln -s "$tool" snippet/bin/tarvex
make=$(command -v make)
cd snippet
# Without a tarvex to run, each way: nothing generated, status 2, the hint.
# Each case is the PATH, then make's arguments.
while read -r path args; do
  # shellcheck disable=SC2086 # args holds make's arguments
  if env PATH="$path" "$make" $args >log 2>&1; then status=0; else status=$?; fi
  [ "$status" -eq 2 ] || { cat log; fail "snippet, $path $args: status $status, not 2"; }
  grep -q ' not found: run make TARVEX=/path/to/tarvex$' log || { cat log; fail "snippet, $path $args: no hint"; }
  [ ! -e fileio.h ] && [ ! -e fileio.c ] || fail "snippet, $path $args: outputs made"
done <<CASES
$work/snippet/nothing
$work/snippet/bin TARVEX=
$work/snippet/bin TARVEX=$work/no-such-tarvex
CASES
env PATH="$work/snippet/bin:$PATH" "$make" -j4 DEFINITIONS="fileio.err errors.v2/netio.err" >log 2>&1 ||
  { cat log; fail "snippet with two files"; }
[ ! -s log ] || { cat log; fail "the snippet printed something on success"; }
cmp fileio.h "$expected/fileio.h" && cmp fileio.c "$expected/fileio.c" || fail "snippet: fileio outputs differ"
[ -f errors.v2/netio.h ] && [ -f errors.v2/netio.c ] || fail "snippet: the second file not built"
env PATH="$work/snippet/bin:$PATH" "$make" -q DEFINITIONS="fileio.err errors.v2/netio.err" ||
  fail "snippet: a second make has work to do"
echo "make rule works, and the README's snippet alone"
