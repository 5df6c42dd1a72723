# Installs tarvex into a staging prefix and builds the consumer project against
# it, with Ninja and with Unix Makefiles, from a source path holding a dot and
# a space, its definition files in a dotted directory and its facilities in a
# library that the program links: a clean build, a no-op rebuild that runs no
# step, regeneration when a definition or registry file changes, and a
# definition error that fails the build, shows the trace, names the file,
# leaves the previous outputs as they were and is mended by the next build.
# Then LINT over the files of several calls, LINT_BASELINE and LINT_BASELINE_ALL, the calls refused at configure
# time, a C++ consumer with and without C enabled, and the example program
# built by its Makefile through pkg-config.
set -eu
build=$1   # the tarvex build tree
here=$2    # this folder
cgen=$3    # the definition files and the registry
examples=$4
. "$here/consumer_lib.sh"

src="$work/src dir.v1"
defs="$src/errors.v2"
mkdir -p "$defs" "$src/registry"
cp "$here/consumer/CMakeLists.txt" "$here/consumer/main.c" "$src"
cp "$cgen/fileio.err" "$cgen/netio.err" "$defs"
cp "$cgen/tarvex_t" "$src/registry/tarvex_t"

expect_show() {
  "$bld/show" > "$work/seen" || fail "show did not run"
  printf '%s\n' "$1" > "$work/want"
  diff -u "$work/want" "$work/seen" || fail "$gen: $2"
}

original='FIO_BADMODE 12289
3 FileIO last 12290
  -3 "s" "file %s not found"
  -3 "" "bad open mode"
  -2 "d" "short read at record %d"
5 NetIO last 20482
  -4 "" "network down"
  -1 "n" "retry %d"
  0 "" "done"
show: FileIO ERROR: file in.txt not found
show: NetIO INFO: retry %d'

# A second build runs no step, whatever the generator prints around that.
second_build_idle() {
  cmake --build "$bld" >"$work/log" 2>&1 || { cat "$work/log"; fail "$gen: second build"; }
  if grep -E 'Checking|Generating|Building|Linking' "$work/log"; then fail "$gen: second build $1"; fi
}

for gen in Ninja "Unix Makefiles"; do
  bld="$work/build $gen.d"
  cp "$cgen/netio.err" "$defs/netio.err"
  cp "$cgen/tarvex_t" "$src/registry/tarvex_t"
  cmake -S "$src" -B "$bld" -G "$gen" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null ||
    fail "$gen: configure"
  cmake --build "$bld" >/dev/null 2>&1 || fail "$gen: clean build"
  [ -f "$bld/gen/nested/deep/fileio.h" ] || fail "$gen: no header in OUTPUT_DIR"
  expect_show "$original" "clean build"
  second_build_idle "ran a step"

  sleep 1
  sed -i 's/bad open mode/bad mode/' "$defs/fileio.err"
  cmake --build "$bld" >/dev/null 2>&1 || fail "$gen: build after definition change"
  expect_show "$(printf '%s\n' "$original" | sed 's/bad open mode/bad mode/')" \
    "definition change not regenerated"

  sleep 1
  sed -i 's/FileIO 3/FileIO 6/' "$src/registry/tarvex_t"
  cmake --build "$bld" >/dev/null 2>&1 || fail "$gen: build after registry change"
  "$bld/show" | grep -q '^6 FileIO last 24578$' || fail "$gen: registry change not regenerated"
  sed -i 's/FileIO 6/FileIO 3/; s/bad mode/bad open mode/' \
    "$src/registry/tarvex_t" "$defs/fileio.err"

  sleep 1
  printf 'STRAY "before any severity"\n' > "$defs/netio.err"
  cat "$cgen/netio.err" >> "$defs/netio.err"
  for f in netio.h netio.c; do cp "$bld/gen/nested/deep/$f" "$work/$f.before"; done
  # The failed step stays to do: each build runs it again, and its log shows
  # the trace from its first line and names the definition file.
  for attempt in first second; do
    if cmake --build "$bld" >"$work/log" 2>&1; then fail "$gen: definition error did not fail the $attempt build"; fi
    for line in "open_istream> $defs/netio.err" 'Missing severity definition'; do
      grep -qxF "$line" "$work/log" || { cat "$work/log"; fail "$gen: no '$line' in the $attempt failed build's log"; }
    done
    grep -qF "Generating error facility netio.h and netio.c from $defs/netio.err" "$work/log" ||
      { cat "$work/log"; fail "$gen: the $attempt failed build's log does not name the definition file"; }
  done
  for f in netio.h netio.c; do
    cmp -s "$bld/gen/nested/deep/$f" "$work/$f.before" || fail "$gen: failed run changed $f"
  done
  cp "$cgen/netio.err" "$defs/netio.err"
  cmake --build "$bld" >/dev/null 2>&1 || fail "$gen: build after the fix"
  expect_show "$original" "build after the fix"
done

# TARVEX_EXECUTABLE replaces the packaged tool, as in a cross build.
printf '#!/bin/sh\necho run >> "%s/wrapper.log"\nexec "%s/prefix/bin/tarvex" "$@"\n' \
  "$work" "$work" > "$work/host-tarvex"
chmod +x "$work/host-tarvex"
bld="$work/build host"
cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DTARVEX_EXECUTABLE="$work/host-tarvex" >/dev/null || fail "configure with TARVEX_EXECUTABLE"
cmake --build "$bld" >/dev/null 2>&1 || fail "build with TARVEX_EXECUTABLE"
[ "$(wc -l < "$work/wrapper.log")" -eq 2 ] || fail "TARVEX_EXECUTABLE not used for both files"
gen=host expect_show "$original" "build with TARVEX_EXECUTABLE"
# LINT: tarvex-lint checks the definitions in a step of its own that the
# generation waits for; its error stops the build before any file is
# generated, and the build after the fix runs. A clean build's second build
# runs no step, and an edit lints again and regenerates only its own file.
bld="$work/build lint"
gen=lint
cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" -DCONSUMER_LINT=ON \
  >/dev/null || fail "configure with LINT"
cmake --build "$bld" >/dev/null 2>&1 || fail "clean build with LINT"
expect_show "$original" "build with LINT"
second_build_idle "with LINT ran a step"
sleep 1
printf 'DOWN "again"\n' >> "$defs/netio.err"
ninja -C "$bld" -n >"$work/plan" 2>&1
grep -q 'Checking the error definitions' "$work/plan" || { cat "$work/plan"; fail "an edit does not lint again"; }
grep -q 'Generating error facility netio.h' "$work/plan" || { cat "$work/plan"; fail "an edit does not regenerate its file"; }
if grep 'Generating error facility fileio.h' "$work/plan"; then fail "an edit of netio.err regenerates fileio"; fi
if cmake --build "$bld" >"$work/log" 2>&1; then fail "LINT let a duplicate name through"; fi
# The diagnostic names the source by its absolute path, for an editor to open.
grep -qxF "$defs/netio.err:8:1: error: error name 'DOWN' is defined again" "$work/log" ||
  { cat "$work/log"; fail "no lint diagnostic in the build log"; }
if grep 'Generating' "$work/log"; then fail "a file was generated although the lint step failed"; fi
cp "$cgen/netio.err" "$defs/netio.err"
cmake --build "$bld" >/dev/null 2>&1 || fail "build with LINT after the fix"
# The call has NAMES, so the lint step knows that the source has a table of
# names, which a code of that name would replace.
sleep 1
printf 'errnames "a code of this name"\n' >> "$defs/fileio.err"
if cmake --build "$bld" >"$work/log" 2>&1; then fail "LINT with NAMES let a code named errnames through"; fi
grep -qF "$defs/fileio.err:$(wc -l < "$defs/fileio.err"):1: error: 'FIO_errnames' is defined twice" "$work/log" ||
  { cat "$work/log"; fail "no lint error for a code that replaces the table of names"; }
cp "$cgen/fileio.err" "$defs/fileio.err"
cmake --build "$bld" >/dev/null 2>&1 || fail "build with LINT after the second fix"

# Quiet builds: a project that only generates, with QUIET_LINT for the
# tarvex_generate options. A successful step prints no trace; a failing one
# shows it whole.
q="$work/quiet src"
mkdir -p "$q/defs" "$q/registry" "$q/other" "$q/empty"
cp "$cgen/fileio.err" "$q/defs"
cp "$cgen/fileio.err" "$q/other"
cp "$cgen/tarvex_t" "$q/registry"
quiet_project() {
  printf 'cmake_minimum_required(VERSION 3.20)\nproject(quiet C)\nfind_package(tarvex CONFIG REQUIRED)\n%s\nadd_custom_target(gen ALL DEPENDS ${out})\n' \
    "$1" > "$q/CMakeLists.txt"
}
quiet_project 'tarvex_generate(OUT_VAR out DEFINITIONS defs/fileio.err REGISTRY ${REG} ${QUIET_LINT})'
qb="$work/quiet build"
quiet_build() {  # configure with the given -D options, then build into $work/log
  cmake -S "$q" -B "$qb" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" -DREG=registry "$@" \
    >"$work/conf" 2>&1 || { cat "$work/conf"; fail "configure quiet project"; }
  cmake --build "$qb" >"$work/log" 2>&1
}
quiet_build -DQUIET_LINT=LINT || { cat "$work/log"; fail "quiet build"; }
if grep -q 'open_istream>\|End of Stream' "$work/log"; then cat "$work/log"; fail "trace in a successful build's log"; fi
[ -f "$qb/fileio.h" ] && [ -f "$qb/fileio.c" ] || fail "quiet build made no outputs"

sleep 1
sed -i 's/^\.severity ERROR$/.severity error/' "$q/defs/fileio.err"
if quiet_build -DQUIET_LINT=LINT; then fail "a lint warning did not stop the build"; fi
grep -qxF "$q/defs/fileio.err:3:11: warning: unknown severity 'error' is taken as SUCCESS (0); did you mean 'ERROR'?" "$work/log" ||
  { cat "$work/log"; fail "no lint warning by absolute path in the log"; }
quiet_build "-DQUIET_LINT=LINT;LINT_WARNINGS_OK" || { cat "$work/log"; fail "LINT_WARNINGS_OK stopped the build"; }
grep -qF "fileio.err:3:11: warning: unknown severity 'error'" "$work/log" || fail "LINT_WARNINGS_OK hid the warning"
cp "$cgen/fileio.err" "$q/defs/fileio.err"

# A failing run: the whole trace, the paths as tarvex opened them, and the
# step's line naming the definition file.
sleep 1
printf '.define Other 3\n' > "$q/registry/tarvex_t"
if quiet_build -DQUIET_LINT=; then fail "a tarvex failure did not stop the build"; fi
printf '%s\n' "open_istream> $q/defs/fileio.err" "open_ostream> $qb/fileio.h" "open_ostream> $qb/fileio.c" \
  '.facility FileIO FIO_' "open_istream> $q/registry/tarvex_t" \
  "tarvex> file does not exist -- $q/registry/tarvex_t.loc" > "$work/want"
grep -A5 -xF "open_istream> $q/defs/fileio.err" "$work/log" | diff -u "$work/want" - ||
  { cat "$work/log"; fail "failed build does not show the whole trace"; }
grep -qF "Generating error facility fileio.h and fileio.c from $q/defs/fileio.err" "$work/log" ||
  fail "failed build does not name the definition file"
cp "$cgen/tarvex_t" "$q/registry/tarvex_t"

rm -rf "$qb"
cmake -S "$q" -B "$qb" -DCMAKE_PREFIX_PATH="$work/prefix" -DREG=empty >"$work/conf" 2>&1 ||
  { cat "$work/conf"; fail "a registry without tarvex_t must not stop the configure"; }
says "$work/conf" "the registry $q/empty has no tarvex_t" || { cat "$work/conf"; fail "no warning for a registry without tarvex_t"; }
rm -rf "$qb"
quiet_project 'tarvex_generate(OUT_VAR a DEFINITIONS defs/fileio.err REGISTRY registry OUTPUT_DIR gen)
tarvex_generate(OUT_VAR b DEFINITIONS other/fileio.err REGISTRY registry OUTPUT_DIR gen)
set(out ${a} ${b})'
if cmake -S "$q" -B "$qb" -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/conf" 2>&1; then fail "two calls writing one output were accepted"; fi
says "$work/conf" "$q/defs/fileio.err and $q/other/fileio.err would both write fileio.h and fileio.c in OUTPUT_DIR $qb/gen" ||
  { cat "$work/conf"; fail "no message naming OUTPUT_DIR for two calls with one output"; }

# LINT sees the files of every call together: a facility defined in two
# files of two calls stops the build before either is generated, whether
# the calls share an OUTPUT_DIR or not (two libraries of one program).
two_calls() {  # definition files and OUTPUT_DIRs of the two calls
  quiet_project "tarvex_generate(OUT_VAR a DEFINITIONS $1 REGISTRY registry OUTPUT_DIR $2 LINT)
tarvex_generate(OUT_VAR b DEFINITIONS $3 REGISTRY registry OUTPUT_DIR $4 LINT)
set(out \${a} \${b})"
  rm -rf "$qb"
}
cp "$cgen/fileio.err" "$q/other/storage.err"
for dirs in "gen gen" "liba libb"; do
  two_calls defs/fileio.err "${dirs% *}" other/storage.err "${dirs#* }"
  if quiet_build; then fail "$dirs: a facility defined in two calls' files was let through"; fi
  grep -qxF "$q/other/storage.err:2:11: error: facility 'FileIO' is defined in another file too: both init routines fill its entry of the facility array" "$work/log" ||
    { cat "$work/log"; fail "$dirs: no lint error for the facility defined twice"; }
  grep -qxF "$q/defs/fileio.err:2:11: note: the other definition is here" "$work/log" ||
    { cat "$work/log"; fail "$dirs: no note on the other definition"; }
  if grep 'Generating' "$work/log"; then fail "$dirs: a file was generated although the lint step failed"; fi
done
# Given a facility of its own, the same two libraries build, and the second
# build runs no step.
sed -i 's/^\.facility FileIO FIO_$/.facility Storage STO_/' "$q/other/storage.err"
printf '.define Storage 7\n' >> "$q/registry/tarvex_t"
quiet_build || { cat "$work/log"; fail "two calls with two facilities"; }
[ -f "$qb/liba/fileio.c" ] && [ -f "$qb/libb/storage.c" ] || fail "two calls: outputs missing"
bld="$qb" gen=quiet second_build_idle "of two calls ran a step"
# Files of one name in two OUTPUT_DIRs are linted apart, said at configure
# time, and build.
two_calls defs/fileio.err liba other/fileio.err libb
quiet_build || { cat "$work/log"; fail "one name in two OUTPUT_DIRs"; }
says "$work/conf" "files of one name go to two OUTPUT_DIRs" ||
  { cat "$work/conf"; fail "no configure warning for lint runs apart"; }
# CMake before 3.19 has no deferred call: a call's files are still checked
# together, in a step of its own (CMAKE_VERSION set here as such a CMake
# sets it).
cp "$cgen/fileio.err" "$q/other/again.err"
quiet_project 'set(CMAKE_VERSION 3.18.4)
tarvex_generate(OUT_VAR out DEFINITIONS defs/fileio.err other/again.err REGISTRY registry LINT)'
rm -rf "$qb"
if quiet_build; then fail "CMake 3.18: a facility defined in two files of one call was let through"; fi
grep -qxF "$q/other/again.err:2:11: error: facility 'FileIO' is defined in another file too: both init routines fill its entry of the facility array" "$work/log" ||
  { cat "$work/log"; fail "CMake 3.18: no lint error for the facility defined twice"; }
if grep 'Generating' "$work/log"; then fail "CMake 3.18: a file was generated although the lint step failed"; fi
cp "$cgen/tarvex_t" "$q/registry/tarvex_t"

# LINT_BASELINE: the catalogue of the release, written by the installed
# tarvex-catalog, goes into the lint step of the registry (a step of the
# call's own before CMake 3.19): a code line removed above another stops the
# build, the catalogue is a dependency of the step, and the build after the
# fix runs.
"$work/prefix/bin/tarvex-catalog" -R "$q/registry" --format=json "$q/defs/fileio.err" >"$q/release.json" ||
  fail "tarvex-catalog wrote no release catalogue"
for version in "" "set(CMAKE_VERSION 3.18.4)"; do
  quiet_project "$version
tarvex_generate(OUT_VAR out DEFINITIONS defs/fileio.err REGISTRY registry LINT LINT_BASELINE release.json)"
  rm -rf "$qb"
  quiet_build || { cat "$work/log"; fail "LINT_BASELINE $version: the release itself"; }
  sleep 1
  sed -i '/^BADMODE /d' "$q/defs/fileio.err"
  if quiet_build; then fail "LINT_BASELINE $version: a removed code line was let through"; fi
  grep -qxF "$q/defs/fileio.err:6:1: error: 'FIO_SHORTREAD' is 12289, but 12290 in the baseline: a code line was removed above it" \
    "$work/log" || { cat "$work/log"; fail "LINT_BASELINE $version: no baseline error in the log"; }
  grep -qxF "$q/release.json:12:9: note: the baseline's entry, written from $q/defs/fileio.err:7" "$work/log" ||
    { cat "$work/log"; fail "LINT_BASELINE $version: no note on the baseline's entry"; }
  if grep 'Generating' "$work/log"; then fail "LINT_BASELINE $version: generated although the lint step failed"; fi
  cp "$cgen/fileio.err" "$q/defs/fileio.err"
  quiet_build || { cat "$work/log"; fail "LINT_BASELINE $version: build after the fix"; }
  # A new release's catalogue lints again.
  sleep 1
  touch "$q/release.json"
  cmake --build "$qb" -- -n >"$work/plan" 2>&1
  grep -q 'Checking the error definitions' "$work/plan" || { cat "$work/plan"; fail "LINT_BASELINE $version: a new catalogue does not lint again"; }
done

# The catalogue against the registry's files as a whole: LINT_BASELINE_ALL
# stops the build on a facility of the catalogue that no file defines, and a
# catalogue that shares no facility with the files stops it without. Where
# files of one name split the registry's files into two runs, a run that
# shares nothing with the catalogue passes, and LINT_BASELINE_ALL is refused.
# Each case: the files of the first call and their OUTPUT_DIR, those of a
# second call ("-": none), the options, and the line the failed build shows
# ("-": it builds).
mkdir -p "$q/split"
cp "$cgen/netio.err" "$q/defs/netio.err"
printf '.facility Storage STO_\n.severity ERROR\nFULL "full"\n' >"$q/split/fileio.err"
cp "$q/split/fileio.err" "$q/other/storage.err"
printf '.define Storage 7\n' >>"$q/registry/tarvex_t"
(cd "$q" && "$work/prefix/bin/tarvex-catalog" -R registry -C defs --format=json defs/fileio.err defs/netio.err) \
  >"$q/both.json" || fail "tarvex-catalog wrote no catalogue of two facilities"
while IFS='|' read -r first second options want; do
  what="$first, $second, $options"
  call2=""
  [ "$second" = - ] || call2="tarvex_generate(OUT_VAR b DEFINITIONS $second REGISTRY registry LINT_WARNINGS_OK $options)"
  quiet_project "tarvex_generate(OUT_VAR a DEFINITIONS $first REGISTRY registry LINT_WARNINGS_OK $options)
$call2
set(out \${a} \${b})"
  rm -rf "$qb"
  if [ "$want" = - ]; then
    quiet_build || { cat "$work/log"; fail "$what: did not build"; }
  else
    if quiet_build; then fail "$what: built"; fi
    grep -qxF "$want" "$work/log" || { cat "$work/log"; fail "$what: no '$want'"; }
  fi
done <<CASES
defs/fileio.err OUTPUT_DIR a|-|LINT_BASELINE both.json|-
defs/fileio.err OUTPUT_DIR a|-|LINT_BASELINE both.json LINT_BASELINE_ALL|$q/both.json:15:5: error: facility 'NetIO' of the baseline is defined in none of the files given: every code of it is gone
defs/fileio.err OUTPUT_DIR a|defs/netio.err OUTPUT_DIR b|LINT_BASELINE both.json LINT_BASELINE_ALL|-
other/storage.err OUTPUT_DIR a|-|LINT_BASELINE both.json|$q/both.json:3:5: error: the baseline shares no facility with the files given (it has 'FileIO', 'NetIO'): it is another project's, or their files are not given; --baseline-partial where that is meant
defs/fileio.err OUTPUT_DIR a|split/fileio.err OUTPUT_DIR b|LINT_BASELINE both.json|-
CASES
quiet_project 'tarvex_generate(OUT_VAR a DEFINITIONS defs/fileio.err REGISTRY registry OUTPUT_DIR a LINT_WARNINGS_OK LINT_BASELINE both.json)
tarvex_generate(OUT_VAR b DEFINITIONS split/fileio.err REGISTRY registry OUTPUT_DIR b LINT_WARNINGS_OK LINT_BASELINE_ALL LINT_BASELINE both.json)
set(out ${a} ${b})'
rm -rf "$qb"
if cmake -S "$q" -B "$qb" -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/conf" 2>&1; then
  fail "LINT_BASELINE_ALL accepted for files split into two runs"
fi
says "$work/conf" "tarvex_generate: LINT_BASELINE_ALL cannot be kept for the registry $q/registry: among $q/defs/fileio.err, $q/split/fileio.err, files of one name go to two OUTPUT_DIRs" ||
  { cat "$work/conf"; fail "no message refusing LINT_BASELINE_ALL for split runs"; }
cp "$cgen/tarvex_t" "$q/registry/tarvex_t"
cp "$cgen/fileio.err" "$q/other/storage.err"

# Before CMake 3.19 each call's files are a run of their own.
quiet_project 'set(CMAKE_VERSION 3.18.4)
tarvex_generate(OUT_VAR out DEFINITIONS defs/fileio.err REGISTRY registry LINT LINT_BASELINE release.json LINT_BASELINE_ALL)'
rm -rf "$qb"
if cmake -S "$q" -B "$qb" -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/conf" 2>&1; then
  fail "CMake 3.18: LINT_BASELINE_ALL accepted"
fi
says "$work/conf" "tarvex_generate: LINT_BASELINE_ALL needs CMake 3.19 or later" ||
  { cat "$work/conf"; fail "CMake 3.18: no message refusing LINT_BASELINE_ALL"; }

# Calls that tarvex_generate() must refuse at configure time, with the
# message each gets.
mkdir "$work/bad"
touch "$work/bad/main.c" "$work/bad/a.err" "$work/bad/x;y.err" "$work/bad/x\\y.err"
while IFS='|' read -r call want; do
  printf 'cmake_minimum_required(VERSION 3.20)\nproject(bad C)\nfind_package(tarvex CONFIG REQUIRED)\nadd_executable(t main.c)\ntarvex_generate(%s)\n' \
    "$call" > "$work/bad/CMakeLists.txt"
  if cmake -S "$work/bad" -B "$work/bad/build" -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/log" 2>&1; then
    fail "tarvex_generate($call) was accepted"
  fi
  says "$work/log" "tarvex_generate: $want" ||
    { cat "$work/log"; fail "no message '$want' for tarvex_generate($call)"; }
  rm -rf "$work/bad/build"
done <<EOF
BOGUS x TARGET t DEFINITIONS a.err|unknown arguments: BOGUS
TARGET t DEFINITIONS a.err OUTPUTDIR x|no definition file $work/bad/OUTPUTDIR
TARGET t OUT_VAR v DEFINITIONS a.err|give either TARGET or OUT_VAR
OUT_VAR v|DEFINITIONS is required
TARGET t DEFINITIONS "x;y.err"|the definition file x;y.err holds a ';' or a backslash
TARGET t DEFINITIONS "x\\\\y.err"|the definition file x\\y.err holds a ';' or a backslash
TARGET t DEFINITIONS a.err OUTPUT_DIR "o;p"|the OUTPUT_DIR o;p holds a ';' or a backslash
TARGET t DEFINITIONS a.err LINT_BASELINE a.err|LINT_BASELINE goes with LINT or LINT_WARNINGS_OK
TARGET t DEFINITIONS a.err LINT LINT_BASELINE none.json|no LINT_BASELINE file $work/bad/none.json
TARGET t DEFINITIONS a.err LINT LINT_BASELINE_ALL|LINT_BASELINE_ALL goes with LINT_BASELINE
EOF
# A C++ program: the generated source compiled as C++ when the project has
# no C, and as C, included inside extern "C", when it has.
cxx="$work/cxx src"
mkdir -p "$cxx/registry"
cp "$here/consumer_cxx/CMakeLists.txt" "$here/consumer_cxx/main.cc" "$cgen/fileio.err" "$cxx"
cp "$cgen/tarvex_t" "$cxx/registry"
for variant in OFF:OFF ON:OFF ON:ON; do
  with_c=${variant%:*}
  prototypes=${variant#*:}
  what="C++ consumer with C $with_c, PROTOTYPES $prototypes"
  bld="$work/build cxx $with_c $prototypes"
  cmake -S "$cxx" -B "$bld" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" -DCONSUMER_WITH_C=$with_c \
    -DCONSUMER_PROTOTYPES=$prototypes >/dev/null || fail "$what: configure"
  cmake --build "$bld" >"$work/log" 2>&1 || { cat "$work/log"; fail "$what: build"; }
  [ "$("$bld/show_cxx")" = "show_cxx: FileIO ERROR: file in.txt not found" ] ||
    fail "$what: report"
done

# The example program through the Makefile and pkg-config.
mk="$work/make"
mkdir "$mk"
cp -r "$examples/Makefile" "$examples/demo.c" "$examples/fileio.err" "$examples/registry" "$mk"
PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" make -C "$mk" demo TARVEX="$work/prefix/bin/tarvex" \
  CFLAGS="-std=c99 -Wall -Wextra -Werror" >"$work/log" 2>&1 || { cat "$work/log"; fail "make demo"; }
printf 'demo: FileIO ERROR: file data.txt not found\ndemo: FileIO WARNING: short read at record 7\n' > "$work/want"
LD_LIBRARY_PATH="$work/prefix/lib" "$mk/demo" 2> "$work/seen" || fail "demo did not run"
diff -u "$work/want" "$work/seen" || fail "demo's messages"
echo "consumer builds pass with Ninja and Unix Makefiles, from C++ and through pkg-config"
