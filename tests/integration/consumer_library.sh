# A library that ships its errors, as the README's "A library that ships its
# errors" writes it, built and installed with Unix Makefiles and with Ninja
# against a staging prefix of tarvex: its generated headers, the X-macro
# list that one tarvex_catalog() call writes beside a Markdown page, and its
# JSON catalogue in share/tarvex/catalog/. A program then builds on the
# install alone. Then the lint step over tarvex_catalog()'s files, and the
# warnings for a generated header that another one shadows.
set -eu
build=$1   # the tarvex build tree
here=$2    # this folder
cgen=$3    # the definition files and the registry
readme=$4
. "$here/consumer_lib.sh"
. "$(dirname "$0")/readme_block.sh"

# The README's blocks in that section, in order: the library's
# CMakeLists.txt, its netlibConfig.cmake, the program's CMakeLists.txt.
block() { readme_block "$readme" "### A library that ships its errors" "$1"; }
mkdir "$work/user"
block 3 >"$work/user/CMakeLists.txt"
cp "$here/library/user.c" "$work/user/main.c"
grep -q 'netlib::netlib' "$work/user/CMakeLists.txt" || fail "the README's third block is not the program's"

catalog="$work/prefix/bin/tarvex-catalog"

lib_src() {  # a fresh copy of the library's sources in $1
  rm -rf "$1"
  mkdir -p "$1/errors" "$1/registry"
  block 1 >"$1/CMakeLists.txt"
  block 2 >"$1/netlibConfig.cmake"
  cp "$here/library/netlib.c" "$1"
  cp "$cgen/fileio.err" "$1/errors"
  # The argument word of RETRY as the run-time library has it: LINT lets
  # no warning through.
  sed 's/^RETRY n /RETRY d /' "$cgen/netio.err" >"$1/errors/netio.err"
  cp "$cgen/tarvex_t" "$1/registry"
}

cflags="-std=c99 -Wall -Wextra -Werror"
for gen in "Unix Makefiles" Ninja; do
  src="$work/netlib src"
  lib="$work/netlib build"
  prefix="$work/netlib $gen"
  lib_src "$src"
  cmake -S "$src" -B "$lib" -G "$gen" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_C_FLAGS="$cflags" \
    >"$work/log" 2>&1 ||
    { cat "$work/log"; fail "$gen: configure the library"; }
  cmake --build "$lib" >"$work/log" 2>&1 || { cat "$work/log"; fail "$gen: build the library"; }
  cmake --install "$lib" --prefix "$prefix" >/dev/null || fail "$gen: install the library"
  for f in include/netlib/fileio.h include/netlib/netio.h include/netlib/netlib_list.h \
           share/tarvex/catalog/netlib.json lib/cmake/netlib/netlibTargets.cmake; do
    [ -f "$prefix/$f" ] || fail "$gen: the library's install has no $f"
  done
  # The catalogue is what tarvex-catalog writes from the library's sources,
  # with their paths as the project names them.
  (cd "$src" && "$catalog" -R registry --format=json errors/fileio.err errors/netio.err) >"$work/want.json" 2>"$work/log" ||
    fail "$gen: tarvex-catalog on the library's sources"
  diff -u "$work/want.json" "$prefix/share/tarvex/catalog/netlib.json" ||
    fail "$gen: the installed catalogue"
  grep -q '^| 20480 | `NET_DOWN` | FATAL | network down |$' "$lib/doc/errors.md" ||
    { cat "$lib/doc/errors.md"; fail "$gen: the Markdown page of the same call"; }
  rm -rf "$src" "$lib"

  user="$work/user build"
  rm -rf "$user"
  cmake -S "$work/user" -B "$user" -G "$gen" -DCMAKE_PREFIX_PATH="$prefix;$work/prefix" \
    -DCMAKE_C_FLAGS="$cflags" \
    >"$work/log" 2>&1 || { cat "$work/log"; fail "$gen: configure the library's user"; }
  cmake --build "$user" >"$work/log" 2>&1 || { cat "$work/log"; fail "$gen: build the library's user"; }
  "$user/user" >"$work/seen" || fail "$gen: the library's user did not run"
  cat >"$work/want" <<'EOF'
user: FileIO ERROR: file in.txt not found
user: NetIO FATAL: network down
FIO_NOTFOUND 12288 -3 "s"
FIO_BADMODE 12289 -3 ""
FIO_SHORTREAD 12290 -2 "d"
EOF
  diff -u "$work/want" "$work/seen" || fail "$gen: what the library's user prints"
done

# A project of its own for the checks below: CMakeLists.txt from $1.
p="$work/project"
pb="$work/project build"
project() {
  rm -rf "$p" "$pb"
  mkdir -p "$p/errors" "$p/registry" "$p/include"
  cp "$cgen/fileio.err" "$p/errors"
  sed 's/^RETRY n /RETRY d /' "$cgen/netio.err" >"$p/errors/netio.err"
  cp "$cgen/tarvex_t" "$p/registry"
  printf 'cmake_minimum_required(VERSION 3.20)\nproject(p C)\nfind_package(tarvex CONFIG REQUIRED)\n%s\n' \
    "$1" >"$p/CMakeLists.txt"
}
configure() {
  cmake -S "$p" -B "$pb" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/conf" 2>&1 ||
    { cat "$work/conf"; fail "configure: $1"; }
}

# LINT puts tarvex_catalog()'s files into the lint step, which its steps wait
# for: a warning, which tarvex-catalog alone passes quietly, stops the
# build, and a facility that a tarvex_generate() call's file defines too is
# an error. A file that both name is checked once.
listed='tarvex_catalog(FORMAT json OUTPUT list/all.json REGISTRY registry FILES errors/netio.err other.err LINT)
add_custom_target(listing ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/list/all.json)
add_library(gen STATIC)
tarvex_generate(TARGET gen DEFINITIONS errors/fileio.err errors/netio.err REGISTRY registry LINT)'
# Before CMake 3.19 (CMAKE_VERSION set as such a CMake sets it) the call's
# files get a lint step of their own; the project's one step comes last.
for version in "set(CMAKE_VERSION 3.18.4)" ""; do
  project "$version
$listed"
  printf '.facility Other OTH_\n.severity error\nBAD "bad"\n' >"$p/other.err"
  printf '.define Other 7\n' >>"$p/registry/tarvex_t"
  configure "LINT in tarvex_catalog $version"
  if says "$work/conf" 'files of one name'; then
    cat "$work/conf"; fail "$version: a file that both calls name was taken for two of one name"
  fi
  if cmake --build "$pb" >"$work/log" 2>&1; then fail "$version: a lint warning in tarvex_catalog's file did not stop the build"; fi
  grep -qxF "$p/other.err:2:11: warning: unknown severity 'error' is taken as SUCCESS (0); did you mean 'ERROR'?" "$work/log" ||
    { cat "$work/log"; fail "$version: no lint warning for tarvex_catalog's file"; }
  if grep 'Listing' "$work/log"; then fail "$version: listed although the lint step failed"; fi
  sed -i 's/^\.severity error$/.severity ERROR/' "$p/other.err"
  cmake --build "$pb" >"$work/log" 2>&1 || { cat "$work/log"; fail "$version: LINT in tarvex_catalog: build after the fix"; }
  [ -f "$pb/list/all.json" ] || fail "$version: LINT in tarvex_catalog: no listing"
done
sed -i 's/^\.facility Other OTH_$/.facility FileIO OTH_/' "$p/other.err"
if cmake --build "$pb" >"$work/log" 2>&1; then fail "a facility of tarvex_catalog's and tarvex_generate's files was let through"; fi
grep -qxF "$p/other.err:1:11: error: facility 'FileIO' is defined in another file too: both init routines fill its entry of the facility array" \
  "$work/log" || { cat "$work/log"; fail "no lint error for the facility of two calls' files"; }

# A generated header of the name of one that the compiler may find first is
# warned about at the end of the directory, whatever the order of the
# calls; a directory of a generator expression is not looked into. Each
# case: where the user's netio.h is ("-": none), the lines after the
# tarvex_generate() call, and the directory warned about ("-": no warning).
while IFS='|' read -r header after warned; do
  project "add_library(net STATIC)
tarvex_generate(TARGET net DEFINITIONS errors/fileio.err errors/netio.err REGISTRY registry)
$after"
  [ "$header" = - ] || touch "$p/$header"
  configure "netio.h in $header, then $after"
  tr -s ' \n' '  ' <"$work/conf" >"$work/conf.flat"
  if [ "$warned" = - ]; then
    if grep -q 'has the name of the header' "$work/conf.flat"; then
      cat "$work/conf"; fail "netio.h in $header, then $after: a warning"
    fi
  else
    grep -qF "tarvex_generate: ${p}${warned}/netio.h has the name of the header that $p/errors/netio.err generates for net: an #include \"netio.h\" may read that one instead, and the codes are then undeclared; give the definition file a name of its own (netio_errors.err generates netio_errors.h)" \
      "$work/conf.flat" || { cat "$work/conf"; fail "netio.h in $header, then $after: no warning"; }
    [ "$(grep -o 'has the name of the header' "$work/conf.flat" | wc -l)" -eq 1 ] ||
      { cat "$work/conf"; fail "netio.h in $header, then $after: not one warning"; }
  fi
done <<EOF
include/netio.h|target_include_directories(net PUBLIC include)|/include
include/netio.h|target_include_directories(net PRIVATE \${CMAKE_CURRENT_SOURCE_DIR}/include)|/include
include/netio.h|target_include_directories(net INTERFACE include)|/include
netio.h||
include/netio.h|target_include_directories(net PUBLIC \$<BUILD_INTERFACE:\${CMAKE_CURRENT_SOURCE_DIR}/include>)|-
include/netio_api.h|target_include_directories(net PUBLIC include)|-
-|target_include_directories(net PUBLIC include)|-
EOF

# Calls refused at configure time, with the message each gets.
while IFS='|' read -r calls want; do
  project "add_library(net STATIC)
$(printf '%s\n' "$calls" | sed 's/ ;; /\n/g')"
  if cmake -S "$p" -B "$pb" -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/log" 2>&1; then
    fail "accepted: $calls"
  fi
  says "$work/log" "$want" || { cat "$work/log"; fail "no message '$want' for $calls"; }
done <<EOF
tarvex_catalog(FORMAT json OUTPUT a.json FORMAT cxx FILES errors/fileio.err)|tarvex_catalog: 2 FORMATs and 1 OUTPUTs: give each OUTPUT its FORMAT
tarvex_generate(TARGET net DEFINITIONS errors/fileio.err INSTALL_CATALOG ../up)|tarvex_generate: INSTALL_CATALOG ../up is no file name
tarvex_generate(TARGET net DEFINITIONS errors/fileio.err REGISTRY registry INSTALL_CATALOG net) ;; tarvex_generate(TARGET net DEFINITIONS errors/netio.err REGISTRY registry INSTALL_CATALOG net)|tarvex_generate: INSTALL_CATALOG net is given for the definitions of $p/errors/fileio.err already
EOF
echo "a library installs its generated headers, listings and catalogue, and a program builds on them"
