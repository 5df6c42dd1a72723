# Builds the example Meson project (two definition files in a dotted
# directory, each with its own options, through one generator) three times:
# against a tarvex installed by the CMake build, found on PATH and through
# pkg-config; with tarvex as a subproject and nothing installed; and through
# the WrapDB wrap alone, offline, from a git archive of this tree in the
# project's package cache. Each setup with Meson's warnings fatal, as WrapDB
# has them. Each time: the program prints its
# messages, each file is generated with its own options, a second program
# the X-macro lists that tarvex-catalog writes in a custom_target, a second build has
# no work to do, an edit of a definition file shows in the next build and one
# of tarvex_t.loc generates again, the build log holds no trace, a definition
# error fails the build with the whole trace, and `meson test lint` checks
# the files together and against the catalogue of release 1.0. Then each
# name the wrap provides, alone in a project, brings tarvex in; and the
# Meson build's own install against the CMake one.
set -eu
build=$1     # the CMake build tree
source=$2    # the tarvex source tree
project=$3   # the example project
sanitize=$4  # b_sanitize of the Meson build of tarvex, as the CMake tree's
command -v meson >/dev/null || { echo "meson not found: install the Debian package meson"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/readme_block.sh"

# The README's Meson block is the example less its catalogue's lines, so
# what it shows is what is built here.
readme_block "$source/README.md" "## Use from Meson" 1 > "$work/readme.build"
awk '/^# tarvex-catalog lists/ { skip = 1 }
     !skip { print }
     skip && /^executable\(.list./ { skip = 0; getline }' "$project/meson.build" |
  diff -u - "$work/readme.build" || fail "the README's Meson block is not the example's"

cmake --install "$build" --prefix "$work/prefix" >/dev/null
installed_path="$work/prefix/bin:$PATH"
installed_pc="$work/prefix/lib/pkgconfig"

expect_app() {
  "$bld/app" > "$work/seen" || fail "$use: app did not run"
  printf '%s\n' "$1" > "$work/want"
  diff -u "$work/want" "$work/seen" || fail "$use: $2"
}
messages='app: FileIO ERROR: file data.txt not found
app: NetIO INFO: retry 3
NET_RETRY
(no name)'

# The wrap, with the hash of an archive of this tree as it stands (its
# tracked files, edits included), which --wrap-mode=nodownload takes from
# subprojects/packagecache/ as it would a downloaded release.
wrap_uses=
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
  wrap_uses=wrap
  rev=$(git -C "$source" stash create)
  git -C "$source" archive --prefix=tarvex-1.0.0/ -o "$work/tarvex-1.0.0.tar.gz" "${rev:-HEAD}"
  hash=$(sha256sum "$work/tarvex-1.0.0.tar.gz" | cut -d' ' -f1)
else
  echo "NOTE: $source is no git checkout: the wrap is not tried"
fi
use_wrap() {  # $1: the project that gets the wrap
  mkdir -p "$1/subprojects/packagecache"
  cp "$work/tarvex-1.0.0.tar.gz" "$1/subprojects/packagecache/"
  sed "s/^source_hash = .*/source_hash = $hash/" "$source/packaging/wrapdb/tarvex.wrap" \
    > "$1/subprojects/tarvex.wrap"
}
setup_flags="--fatal-meson-warnings --wrap-mode=nodownload"

for use in installed subproject $wrap_uses; do
  src="$work/$use app.v1"
  bld="$work/$use build"
  cp -r "$project" "$src"
  case $use in
    installed)
      # shellcheck disable=SC2086 # setup_flags holds several flags
      PATH="$installed_path" PKG_CONFIG_PATH="$installed_pc" meson setup $setup_flags "$bld" "$src" \
        >"$work/setup" 2>&1 || { cat "$work/setup"; fail "$use: setup"; }
      found="Program tarvex found: YES ($work/prefix/bin/tarvex)
Program tarvex-lint found: YES ($work/prefix/bin/tarvex-lint)
Run-time dependency tarvex-errors found: YES 1.0.0
Program tarvex-catalog found: YES ($work/prefix/bin/tarvex-catalog)" ;;
    subproject)
      mkdir "$src/subprojects"
      ln -s "$source" "$src/subprojects/tarvex"
      sed -i "/^project(/a subproject('tarvex')" "$src/meson.build"
      # shellcheck disable=SC2086 # setup_flags holds several flags
      meson setup $setup_flags "$bld" "$src" >"$work/setup" 2>&1 || { cat "$work/setup"; fail "$use: setup"; }
      found='Program tarvex found: YES (overridden)
Program tarvex-lint found: YES (overridden)
Dependency tarvex-errors found: YES 1.0.0 (overridden)
Program tarvex-catalog found: YES (overridden)' ;;
    wrap)
      use_wrap "$src"
      # shellcheck disable=SC2086 # setup_flags holds several flags
      meson setup $setup_flags "$bld" "$src" >"$work/setup" 2>&1 || { cat "$work/setup"; fail "$use: setup"; }
      grep -qxF 'Using tarvex source from cache.' "$work/setup" || { cat "$work/setup"; fail "$use: not from the cache"; }
      found='Fallback to subproject tarvex which provides program tarvex
Program tarvex found: YES (overridden)
Program tarvex-lint found: YES (overridden)
Dependency tarvex-errors found: YES 1.0.0 (overridden)
Program tarvex-catalog found: YES (overridden)' ;;
  esac
  printf '%s\n' "$found" > "$work/want"
  grep -F 'tarvex' "$work/setup" | grep -E '^(Program|Run-time dependency|Dependency|Fallback)' |
    diff -u "$work/want" - || fail "$use: tarvex not found where it should be"

  ninja -C "$bld" -j8 >"$work/log" 2>&1 || { cat "$work/log"; fail "$use: first build"; }
  if grep -q 'open_istream>' "$work/log"; then cat "$work/log"; fail "$use: trace in the build log"; fi
  expect_app "$messages" "first build"
  grep -qx 'void FIO_errinit(void);' "$bld/app.p/fileio.h" || fail "$use: fileio's '-p' not passed"
  grep -qx 'extern void NET_errinit();' "$bld/app.p/netio.h" || fail "$use: netio generated with fileio's '-p'"
  grep -q '"NET_RETRY"' "$bld/app.p/netio.c" || fail "$use: netio's '-n' not passed"
  if grep -q '"FIO_NOTFOUND"' "$bld/app.p/fileio.c"; then fail "$use: fileio generated with netio's '-n'"; fi
  "$bld/list" > "$work/seen" || fail "$use: list did not run"
  diff -u "$project/list.out" "$work/seen" || fail "$use: the X-macro lists"
  ninja -C "$bld" -n | grep -qx 'ninja: no work to do.' || fail "$use: second build has work to do"

  sleep 1
  sed -i 's/retry %d/try %d again/' "$src/errors.v2/netio.err"
  ninja -C "$bld" -j8 >"$work/log" 2>&1 || { cat "$work/log"; fail "$use: build after an edit"; }
  expect_app "$(printf '%s\n' "$messages" | sed 's/retry 3/try 3 again/')" \
    "edit of a definition file not rebuilt"
  "$bld/list" | grep -qxF 'NET_RETRY 32769 -1 "d" try %d again' ||
    fail "$use: edit of a definition file not listed again"
  ninja -C "$bld" -n | grep -qx 'ninja: no work to do.' || fail "$use: build after the edit has work to do"
  sleep 1
  echo '.define NetIO 9' > "$src/registry/tarvex_t.loc"
  ninja -C "$bld" -j8 >"$work/log" 2>&1 || { cat "$work/log"; fail "$use: build after a registry edit"; }
  grep -qx "$(printf '#define NET_FACILITY\t\t9')" "$bld/app.p/netio.h" ||
    fail "$use: tarvex_t.loc change not generated again"
  sleep 1
  cp "$project/registry/tarvex_t.loc" "$src/registry/tarvex_t.loc"
  ninja -C "$bld" -j8 >"$work/log" 2>&1 || { cat "$work/log"; fail "$use: build after the registry's restore"; }

  sleep 1
  sed -i 's/^\.facility NetIO NET_$/.facility Unknown NET_/' "$src/errors.v2/netio.err"
  if ninja -C "$bld" >"$work/log" 2>&1; then fail "$use: a definition error did not fail the build"; fi
  for line in "open_istream> ../$use app.v1/errors.v2/netio.err" "open_istream> $src/registry/tarvex_t.loc" \
              'facility: Unknown not found'; do
    grep -qxF "$line" "$work/log" || { cat "$work/log"; fail "$use: failed build lacks '$line'"; }
  done
  # Each program's target runs the generator in its own directory.
  grep -qxE 'open_ostream> (app|list)\.p/netio\.h' "$work/log" || { cat "$work/log"; fail "$use: failed build lacks the trace of the output"; }
  grep -qF "errors.v2/netio.err:2:11: error: facility 'Unknown' is not in the registry" "$work/log" ||
    { cat "$work/log"; fail "$use: failed build lacks tarvex-catalog's diagnostic"; }
  sed -i 's/^\.facility Unknown NET_$/.facility NetIO NET_/' "$src/errors.v2/netio.err"

  meson test -C "$bld" lint >"$work/log" 2>&1 || { cat "$work/log"; fail "$use: lint of good files"; }
  # tarvex-lint at the project's root reads the settings the build wrote.
  (cd "$src" && "$work/prefix/bin/tarvex-lint") >"$work/log" 2>&1 || { cat "$work/log"; fail "$use: lint by .tarvex-lint"; }
  # Each file is right on its own; together they fill one facility entry twice
  # (which also stops the build, in tarvex-catalog's step).
  sleep 1
  sed -i 's/^\.facility NetIO NET_$/.facility FileIO NET_/' "$src/errors.v2/netio.err"
  if meson test -C "$bld" lint --no-rebuild --print-errorlogs >"$work/log" 2>&1; then
    fail "$use: lint let two files define one facility"
  fi
  grep -qxF "$src/errors.v2/netio.err:2:11: error: facility 'FileIO' is defined in another file too: both init routines fill its entry of the facility array" \
    "$work/log" || { cat "$work/log"; fail "$use: no cross-file diagnostic by absolute path"; }
  if (cd "$src" && "$work/prefix/bin/tarvex-lint") >"$work/log" 2>&1; then
    fail "$use: .tarvex-lint lost the files' other file"
  fi
  # Against release 1.0: a code line removed above another moves its code.
  sed -i 's/^\.facility FileIO NET_$/.facility NetIO NET_/' "$src/errors.v2/netio.err"
  sed -i '/^BADMODE /d' "$src/errors.v2/fileio.err"
  if meson test -C "$bld" lint --print-errorlogs >"$work/log" 2>&1; then
    fail "$use: lint let a code move from its release"
  fi
  grep -qxF "$src/errors.v2/fileio.err:6:1: error: 'FIO_SHORTREAD' is 12289, but 12290 in the baseline: a code line was removed above it" \
    "$work/log" || { cat "$work/log"; fail "$use: no baseline diagnostic"; }
done

# Each name of the wrap's [provide], the only one a project asks for, makes
# Meson fall back to the wrap.
if [ -n "$wrap_uses" ]; then
  while read -r call found; do
    one="$work/one"
    rm -rf "$one" "$one-build"
    mkdir "$one"
    printf "project('one', 'c')\n%s\n" "$call" > "$one/meson.build"
    use_wrap "$one"
    # shellcheck disable=SC2086 # setup_flags holds several flags
    meson setup $setup_flags "$one-build" "$one" >"$work/setup" 2>&1 ||
      { cat "$work/setup"; fail "wrap, $call: setup"; }
    grep -qxF "$found" "$work/setup" || { cat "$work/setup"; fail "wrap, $call: not '$found'"; }
  done <<CASES
find_program('tarvex') Program tarvex found: YES (overridden)
find_program('tarvex-lint') Program tarvex-lint found: YES (overridden)
find_program('tarvex-catalog') Program tarvex-catalog found: YES (overridden)
dependency('tarvex-errors') Dependency tarvex-errors found: YES 1.0.0 (overridden)
CASES
fi

# The Meson build installs what the CMake build installs for these uses,
# with the same header and pkg-config file.
mbld="$work/meson tarvex"
# shellcheck disable=SC2086 # setup_flags holds several flags
meson setup $setup_flags "$mbld" "$source" --prefix "$work/mprefix" --libdir lib -Db_sanitize="$sanitize" \
  >"$work/log" 2>&1 || { cat "$work/log"; fail "setup of tarvex itself"; }
ninja -C "$mbld" -j8 >"$work/log" 2>&1 || { cat "$work/log"; fail "build of tarvex itself"; }
meson install -C "$mbld" --no-rebuild >"$work/log" 2>&1 || { cat "$work/log"; fail "meson install"; }
for f in bin/tarvex bin/tarvex-lint bin/tarvex-catalog share/man/man1/tarvex.1 \
         share/man/man1/tarvex-lint.1 share/man/man1/tarvex-catalog.1 \
         share/man/man3/tarvex-errors.3 include/tarvex/errors.h include/tarvex/errors.hpp \
         lib/libtarvex-errors.a \
         lib/pkgconfig/tarvex-errors.pc; do
  [ -f "$work/mprefix/$f" ] || fail "meson install did not put $f"
done
for f in include/tarvex/errors.h include/tarvex/errors.hpp lib/pkgconfig/tarvex-errors.pc; do
  diff -u "$work/prefix/$f" "$work/mprefix/$f" || fail "meson installs another $f"
done
for tool in tarvex tarvex-lint tarvex-catalog; do
  [ "$("$work/mprefix/bin/$tool" --version)" = "$("$work/prefix/bin/$tool" --version)" ] ||
    fail "$tool: the two builds disagree on the version"
done
# A project installed into that prefix puts its catalogue where the
# installed tarvex-lint --explain reads it, with no registry or sources.
cbld="$work/catalogue build"
# A copy, as the example writes its .tarvex-lint into its source directory.
cp -r "$project" "$work/catalogue app"
# shellcheck disable=SC2086 # setup_flags holds several flags
PATH="$work/mprefix/bin:$PATH" PKG_CONFIG_PATH="$work/mprefix/lib/pkgconfig" \
  meson setup $setup_flags "$cbld" "$work/catalogue app" --prefix "$work/mprefix" >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "setup of the example in tarvex's prefix"; }
meson install -C "$cbld" >"$work/log" 2>&1 || { cat "$work/log"; fail "install of the example"; }
[ -f "$work/mprefix/share/tarvex/catalog/app.json" ] || fail "the example's catalogue is not installed"
(cd "$work" && "$work/mprefix/bin/tarvex-lint" -R "$work/none" --explain NET_RETRY 32769) >"$work/seen" 2>&1 ||
  { cat "$work/seen"; fail "tarvex-lint --explain did not find the installed catalogue"; }
catalogue="$work/mprefix/share/tarvex/catalog/app.json"
for code in NET_RETRY 32769; do
  grep -q "^$code: $catalogue:[0-9]*: NET_RETRY: code 32769, error 1 of facility NetIO " "$work/seen" ||
    { cat "$work/seen"; fail "tarvex-lint --explain $code: not the installed entry"; }
done
echo "meson builds pass, installed, as a subproject${wrap_uses:+ and through the wrap}"
