# A project of 100 definition files, each with a C file that includes its
# header, built against the installed tarvex with CMake + Ninja and with
# Meson's Ninja backend: an edit rebuilds only what it changes. A registry edit that adds a facility compiles only
# the new facility's sources (tarvex runs again for every file, but with -u
# the outputs that come out the same are left as they were, and Ninja sees
# it); a comment edit of one file compiles nothing; a code appended to one
# file compiles its source and the one file that includes its header.
set -eu
build=$1   # the tarvex build tree
command -v ninja >/dev/null || { echo "ninja not found: install the Debian package ninja-build"; exit 77; }
command -v meson >/dev/null || { echo "meson not found: install the Debian package meson"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
src="$work/src"
add_facility() {  # the number of a facility, its file and its user
  echo ".define F$1 $(($1 + 1))" >>"$src/registry/tarvex_t"
  printf '; facility %d\n.facility F%d E%d_\n.severity ERROR\nNOTFOUND "file %%s not found"\n' \
    "$1" "$1" "$1" >"$src/defs/e$1.err"
  printf '#include "e%d.h"\nint use%d(void) { return E%d_NOTFOUND; }\n' "$1" "$1" "$1" >"$src/use$1.c"
}
make_project() {
  rm -rf "$src"
  mkdir -p "$src/defs" "$src/registry"
  : >"$src/registry/tarvex_t"
  i=0
  while [ $i -lt 100 ]; do add_facility $i; i=$((i + 1)); done
}
make_project
cat >"$src/CMakeLists.txt" <<'END'
cmake_minimum_required(VERSION 3.19)
project(scale C)
find_package(tarvex REQUIRED)
file(GLOB defs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/defs/*.err)
file(GLOB uses CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/use*.c)
add_library(errs STATIC ${uses})
tarvex_generate(TARGET errs DEFINITIONS ${defs} REGISTRY ${CMAKE_CURRENT_SOURCE_DIR}/registry)
END
bld="$work/build"
cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null ||
  fail "configure"

# The objects a build compiles, by file name, sorted.
compiled() {
  ninja -C "$bld" >"$work/log" 2>&1 || { cat "$work/log"; fail "$1: build failed"; }
  sed -n 's/.*Building C object .*\/\([^/]*\)\.o$/\1/p' "$work/log" | sort | tr '\n' ' '
}
expect() {  # what, then the objects it must compile
  what=$1
  shift
  seen=$(compiled "$what")
  want=$(printf '%s\n' "$@" | sed '/^$/d' | sort | tr '\n' ' ')
  [ "$seen" = "$want" ] || fail "$what: compiled '$seen', expected '$want'"
}

scenarios() {
all=$(compiled "clean build" | wc -w)
[ "$all" -eq 200 ] || fail "clean build: compiled $all objects, expected 200"
expect "no-op rebuild"
sleep 1
add_facility 100
$after_adding
expect "registry edit adding a facility" e100.c use100.c
sleep 1
sed -i 's/^; facility 5$/; facility five/' "$src/defs/e5.err"
expect "comment edit of one file"
sleep 1
echo 'BADMODE "bad open mode"' >>"$src/defs/e7.err"
expect "code appended to one file" e7.c use7.c
}
after_adding=:
scenarios

# The same with Meson, its files listed and tarvex as the README's generator.
make_project
{
  echo "project('scale', 'c')"
  echo "tarvex = find_program('tarvex')"
  echo "registry_dir = meson.current_source_dir() / 'registry'"
  echo "python = import('python').find_installation()"
  echo "registry_copy = custom_target('registry_copy', input: files('registry/tarvex_t'), output: 'registry.copy',"
  echo "  command: [python, '-c', 'import shutil, sys; shutil.copyfile(sys.argv[2], sys.argv[1])', '@OUTPUT@', '@INPUT@'])"
  echo "keep = meson.backend() == 'ninja' ? ['-u'] : []"
  echo "tarvex_gen = generator(tarvex, output: ['@BASENAME@.h', '@BASENAME@.c'],"
  echo "  arguments: ['-q'] + keep + ['-R' + registry_dir, '-o', '@BUILD_DIR@', '@INPUT@'], depends: registry_copy)"
  echo "defs = []"
  echo "uses = []"
  i=0
  while [ $i -le 100 ]; do
    echo "if import('fs').exists('defs/e$i.err')"
    echo "  defs += 'defs/e$i.err'"
    echo "  uses += 'use$i.c'"
    echo "endif"
    i=$((i + 1))
  done
  echo "static_library('errs', uses, tarvex_gen.process(defs), dependencies: dependency('tarvex-errors'))"
} >"$src/meson.build"
bld="$work/mbuild"
PATH="$work/prefix/bin:$PATH" PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" \
  meson setup "$bld" "$src" >"$work/setup" 2>&1 || { cat "$work/setup"; fail "meson setup"; }
# Meson's Ninja names the objects of a generator's sources after the path of
# what they compile; the file name is all that is compared.
compiled() {
  PATH="$work/prefix/bin:$PATH" ninja -C "$bld" >"$work/log" 2>&1 ||
    { cat "$work/log"; fail "meson, $1: build failed"; }
  sed -n 's/.*Compiling C object .*[/_]\([^/_]*\.c\)\.o$/\1/p' "$work/log" | sort | tr '\n' ' '
}
# Meson lists a new file when its meson.build is read again.
after_adding='touch '"$src"'/meson.build'
scenarios
echo "OK"
