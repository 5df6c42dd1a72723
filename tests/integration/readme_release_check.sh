# The README's release check, its two commands taken from it as they stand
# and run from the root of a project that keeps its definition files in
# errors/, as the README's layout has it (the bundled example's two files):
# the catalogue of the release is written, the lint against it passes, and
# a code line removed from a file then fails it.
set -eu
lint=$1      # tarvex-lint, built in this tree
catalog=$2   # tarvex-catalog, built in this tree
readme=$3    # README.md, beside examples/
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/readme_block.sh"
abs() { (cd "$(dirname "$1")" && printf '%s/%s' "$(pwd)" "$(basename "$1")"); }
lint=$(abs "$lint")
catalog=$(abs "$catalog")
readme=$(abs "$readme")
examples=$(dirname "$readme")/examples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/errors"
ln -s "$lint" "$work/bin/tarvex-lint"
ln -s "$catalog" "$work/bin/tarvex-catalog"
cp -r "$examples/registry" "$work"
cp "$examples/fileio.err" "$examples/errors.v2/netio.err" "$work/errors"
cd "$work"
PATH="$work/bin:$PATH"
export PATH

# The indented blocks of the section, one command each.
readme_block "$readme" "## Keeping codes stable across releases" > commands
write=$(grep '^tarvex-catalog ' commands) || fail "no tarvex-catalog command in the section"
check=$(grep '^tarvex-lint .*--baseline errors/' commands) ||
  fail "no tarvex-lint command against errors/ in the section"

sh -c "$write" 2>err || { cat err; fail "'$write' failed"; }
[ ! -s err ] || { cat err; fail "'$write' says something"; }
grep -q '"name": "NetIO"' errors/release-1.0.json ||
  { cat errors/release-1.0.json; fail "'$write' lists no NetIO"; }
grep -q '"name": "FileIO"' errors/release-1.0.json ||
  { cat errors/release-1.0.json; fail "'$write' lists no FileIO"; }

sh -c "$check" >out 2>&1 || { cat out; fail "'$check' failed on the release itself"; }
[ ! -s out ] || { cat out; fail "'$check' says something on the release itself"; }

grep -v '^RETRY ' errors/netio.err > netio && mv netio errors/netio.err
if sh -c "$check" >out 2>&1; then fail "'$check' passes with a code line gone"; fi
grep -q "'NET_RETRY' of the baseline" out || { cat out; fail "'$check' does not name the code gone"; }
echo "the README's release check works from a project root as written"
