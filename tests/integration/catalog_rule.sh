# Installs tarvex into a staging prefix and builds a C++ program against it
# whose error code enums tarvex_catalog() lists: a clean build, a no-op
# rebuild, a new listing when a definition changes, and a definition error
# that fails the build with the diagnostics, leaves the listing as it was and
# is mended by the next build. Then the calls refused at configure time.
set -eu
build=$1   # the tarvex build tree
here=$2    # this folder
cgen=$3    # the definition files and the registry
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
src="$work/src dir.v1"
mkdir -p "$src/defs" "$src/registry"
cp "$here/catalog_consumer/CMakeLists.txt" "$here/catalog_consumer/main.cc" "$src"
cp "$cgen/fileio.err" "$cgen/netio.err" "$src/defs"
cp "$cgen/tarvex_t" "$src/registry"
bld="$work/build"
listing="$bld/include/app_errors.hpp"

expect_app() {
  "$bld/app" > "$work/seen" || fail "app did not run"
  printf '%s\n' "$1" > "$work/want"
  diff -u "$work/want" "$work/seen" || fail "$2"
}
original='tarvex 12288: file %s not found
10 retry %d
open: bad open mode'

cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null || fail "configure"
cmake --build "$bld" >"$work/log" 2>&1 || { cat "$work/log"; fail "clean build"; }
if grep -q ': warning: \|: error: ' "$work/log"; then cat "$work/log"; fail "a clean build printed diagnostics"; fi
expect_app "$original" "clean build"
if grep -qF "$work" "$listing"; then fail "the listing names a path of the build machine"; fi

cmake --build "$bld" >"$work/log" 2>&1 || fail "second build"
if grep -E 'Listing|Generating|Building|Linking' "$work/log"; then fail "second build ran a step"; fi

sleep 1
sed -i 's/bad open mode/bad mode/; s/^SHORTREAD /SHORT /' "$src/defs/fileio.err"
cmake --build "$bld" >"$work/log" 2>&1 || { cat "$work/log"; fail "build after a definition change"; }
grep -q '^  SHORT = 12290,$' "$listing" || fail "definition change not listed"
expect_app "$(printf '%s\n' "$original" | sed 's/bad open mode/bad mode/')" "definition change"

sleep 1
cp "$listing" "$work/listing.before"
printf 'DOWN "again"\n' >> "$src/defs/netio.err"
printf '.severity FATAL\nself "fine in C++"\n' >> "$src/defs/fileio.err"
if cmake --build "$bld" >"$work/log" 2>&1; then fail "a definition error did not fail the build"; fi
grep -qxF "defs/netio.err:8:1: error: error name 'DOWN' is defined again" "$work/log" ||
  { cat "$work/log"; fail "no diagnostic for netio.err in the log"; }
cmp -s "$listing" "$work/listing.before" || fail "the failed step changed the listing"
left=$(ls -A "$(dirname "$listing")")
[ "$left" = "$(basename "$listing")" ] || fail "the failed step left files beside the listing: $left"
cp "$cgen/netio.err" "$src/defs/netio.err"
cmake --build "$bld" >"$work/log" 2>&1 || { cat "$work/log"; fail "build after the fix"; }
grep -q '^  self = 12291,$' "$listing" || fail "the fixed build did not list again"

# Calls refused at configure time, with the message each gets.
mkdir "$work/bad"
touch "$work/bad/a.err"
while IFS='|' read -r call want; do
  printf 'cmake_minimum_required(VERSION 3.20)\nproject(bad NONE)\nfind_package(tarvex CONFIG REQUIRED)\ntarvex_catalog(%s)\n' \
    "$call" > "$work/bad/CMakeLists.txt"
  if cmake -S "$work/bad" -B "$work/bad/build" -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/log" 2>&1; then
    fail "tarvex_catalog($call) was accepted"
  fi
  tr -s ' \n' '  ' < "$work/log" | grep -qF "tarvex_catalog: $want" ||
    { cat "$work/log"; fail "no message '$want' for tarvex_catalog($call)"; }
  rm -rf "$work/bad/build"
done <<LIST
FORMAT cxx FILES a.err|OUTPUT is required
OUTPUT x.h FORMAT cxx|FILES is required
OUTPUT x.h FORMAT cxx FILES b.err|no definition file $work/bad/b.err
OUTPUT x.h FORMAT cxx FILES a.err BOGUS|no definition file $work/bad/BOGUS
LIST
# A format tarvex-catalog does not know is refused when the step runs, in
# its own words, as it keeps the one list of formats.
printf 'cmake_minimum_required(VERSION 3.20)\nproject(bad NONE)\nfind_package(tarvex CONFIG REQUIRED)\ntarvex_catalog(OUTPUT x.h FORMAT c FILES a.err REGISTRY .)\nadd_custom_target(all_x ALL DEPENDS x.h)\n' \
  > "$work/bad/CMakeLists.txt"
touch "$work/bad/tarvex_t"
cmake -S "$work/bad" -B "$work/bad/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "configure with an unknown FORMAT"; }
if cmake --build "$work/bad/build" >"$work/log" 2>&1; then fail "FORMAT c was built"; fi
grep -qF "tarvex-catalog: --format takes pot, json, markdown" "$work/log" ||
  { cat "$work/log"; fail "no refusal of FORMAT c from tarvex-catalog"; }
echo "tarvex_catalog builds a C++ program on its error code enums"
