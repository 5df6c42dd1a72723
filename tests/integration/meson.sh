# Builds the example Meson project (two definition files in a dotted
# directory, each with its own options) twice: against a tarvex installed by
# the CMake build, found on PATH and through pkg-config, and with tarvex as a
# subproject and nothing installed. Each time: the program prints its
# messages, each file is generated with its own options, a second program
# the X-macro lists that tarvex-catalog writes in a custom_target, a second build has
# no work to do, an edit of a definition file shows in the next build and one
# of tarvex_t.loc makes work, the build log holds no trace, a definition
# error fails the build with the whole trace, and `meson test lint` checks
# the files together and against the catalogue of release 1.0. Then the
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

for use in installed subproject; do
  src="$work/$use app.v1"
  bld="$work/$use build"
  cp -r "$project" "$src"
  case $use in
    installed)
      PATH="$installed_path" PKG_CONFIG_PATH="$installed_pc" meson setup "$bld" "$src" \
        >"$work/setup" 2>&1 || { cat "$work/setup"; fail "$use: setup"; }
      found="Program tarvex found: YES ($work/prefix/bin/tarvex)
Program tarvex-lint found: YES ($work/prefix/bin/tarvex-lint)
Run-time dependency tarvex-errors found: YES 1.0.0
Program tarvex-catalog found: YES ($work/prefix/bin/tarvex-catalog)" ;;
    subproject)
      mkdir "$src/subprojects"
      ln -s "$source" "$src/subprojects/tarvex"
      sed -i "/^project(/a subproject('tarvex')" "$src/meson.build"
      meson setup "$bld" "$src" >"$work/setup" 2>&1 || { cat "$work/setup"; fail "$use: setup"; }
      found='Program tarvex found: YES (overridden)
Program tarvex-lint found: YES (overridden)
Dependency tarvex-errors found: YES 1.0.0 (overridden)
Program tarvex-catalog found: YES (overridden)' ;;
  esac
  printf '%s\n' "$found" > "$work/want"
  grep -F 'tarvex' "$work/setup" | grep -E '^(Program|Run-time dependency|Dependency)' |
    diff -u "$work/want" - || fail "$use: tarvex not found where it should be"

  ninja -C "$bld" -j8 >"$work/log" 2>&1 || { cat "$work/log"; fail "$use: first build"; }
  if grep -q 'open_istream>' "$work/log"; then cat "$work/log"; fail "$use: trace in the build log"; fi
  expect_app "$messages" "first build"
  grep -qx 'void FIO_errinit(void);' "$bld/fileio.h" || fail "$use: fileio's '-p' not passed"
  grep -qx 'extern void NET_errinit();' "$bld/netio.h" || fail "$use: netio generated with fileio's '-p'"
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
  if ninja -C "$bld" -n | grep -qx 'ninja: no work to do.'; then fail "$use: tarvex_t.loc change not seen"; fi
  cp "$project/registry/tarvex_t.loc" "$src/registry/tarvex_t.loc"

  sleep 1
  sed -i 's/^\.facility NetIO NET_$/.facility Unknown NET_/' "$src/errors.v2/netio.err"
  if ninja -C "$bld" >"$work/log" 2>&1; then fail "$use: a definition error did not fail the build"; fi
  for line in "open_istream> ../$use app.v1/errors.v2/netio.err" "open_ostream> ./netio.h" \
              "open_istream> $src/registry/tarvex_t.loc" 'facility: Unknown not found'; do
    grep -qxF "$line" "$work/log" || { cat "$work/log"; fail "$use: failed build lacks '$line'"; }
  done
  grep -qF "errors.v2/netio.err:2: error: facility 'Unknown' is not in the registry" "$work/log" ||
    { cat "$work/log"; fail "$use: failed build lacks tarvex-catalog's diagnostic"; }
  sed -i 's/^\.facility Unknown NET_$/.facility NetIO NET_/' "$src/errors.v2/netio.err"

  meson test -C "$bld" lint >"$work/log" 2>&1 || { cat "$work/log"; fail "$use: lint of good files"; }
  # Each file is right on its own; together they fill one facility entry twice
  # (which also stops the build, in tarvex-catalog's step).
  sleep 1
  sed -i 's/^\.facility NetIO NET_$/.facility FileIO NET_/' "$src/errors.v2/netio.err"
  if meson test -C "$bld" lint --no-rebuild --print-errorlogs >"$work/log" 2>&1; then
    fail "$use: lint let two files define one facility"
  fi
  grep -qxF "$src/errors.v2/netio.err:2: error: facility 'FileIO' is defined in another file too: both init routines fill its entry of the facility array" \
    "$work/log" || { cat "$work/log"; fail "$use: no cross-file diagnostic by absolute path"; }
  # Against release 1.0: a code line removed above another moves its code.
  sed -i 's/^\.facility FileIO NET_$/.facility NetIO NET_/' "$src/errors.v2/netio.err"
  sed -i '/^BADMODE /d' "$src/errors.v2/fileio.err"
  if meson test -C "$bld" lint --print-errorlogs >"$work/log" 2>&1; then
    fail "$use: lint let a code move from its release"
  fi
  grep -qxF "$src/errors.v2/fileio.err:6: error: 'FIO_SHORTREAD' is 12289, but 12290 in the baseline: a code line was removed above it" \
    "$work/log" || { cat "$work/log"; fail "$use: no baseline diagnostic"; }
done

# The Meson build installs what the CMake build installs for these uses,
# with the same header and pkg-config file.
mbld="$work/meson tarvex"
meson setup "$mbld" "$source" --prefix "$work/mprefix" --libdir lib -Db_sanitize="$sanitize" \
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
echo "meson builds pass, installed and as a subproject"
