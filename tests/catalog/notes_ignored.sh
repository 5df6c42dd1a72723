# tarvex writes the same header and source for a definition file whatever
# '.doc', '.url' and '.deprecated' lines it holds: it echoes them in its
# trace as any directive, and -q keeps the trace quiet.
set -eu
tarvex=$1
fixture=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir "$work/with" "$work/without"
cp -r "$fixture/." "$work/with"
cp -r "$fixture/reg" "$work/without"
for f in "$fixture"/*.err; do
  grep -v '^\.\(doc\|url\|deprecated\)\b' "$f" > "$work/without/${f##*/}"
done
cmp -s "$fixture/fileio.err" "$work/without/fileio.err" && fail "the fixture has no such lines"
for dir in with without; do
  (cd "$work/$dir" && "$tarvex" -Rreg fileio.err net.err 2>trace) || { cat "$work/$dir/trace"; fail "tarvex $dir the lines"; }
done
for out in fileio.h fileio.c net.h net.c; do
  cmp "$work/with/$out" "$work/without/$out" || fail "$out differs"
done
grep -qF '.doc The file named does not exist.' "$work/with/trace" || { cat "$work/with/trace"; fail "no echo in the trace"; }
(cd "$work/with" && "$tarvex" -q -Rreg fileio.err net.err 2>quiet) || fail "tarvex -q"
[ ! -s "$work/with/quiet" ] || { cat "$work/with/quiet"; fail "-q wrote a trace"; }
echo "notes ignored by tarvex: ok"
