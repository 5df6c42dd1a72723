# Builds the Debian package and checks what it holds and says of itself, and
# that a program builds against the run-time library it holds.
set -eu
build=$1
docs=$2   # the man page sources
src=$3    # the source tree
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "cpack"; }
deb=$(ls "$work"/pkg/*.deb)

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' |
  sed 's/tarvexTargets-[a-z]*\.cmake/tarvexTargets-CONFIG.cmake/' | sort > "$work/files"
cat > "$work/want" <<'LIST'
./usr/bin/tarvex
./usr/bin/tarvex-catalog
./usr/bin/tarvex-lint
./usr/include/tarvex/errors.h
./usr/include/tarvex/errors.hpp
./usr/lib/libtarvex-errors.a
./usr/lib/pkgconfig/tarvex-errors.pc
./usr/share/cmake/tarvex/tarvexCatalogRun.cmake
./usr/share/cmake/tarvex/tarvexConfig.cmake
./usr/share/cmake/tarvex/tarvexConfigVersion.cmake
./usr/share/cmake/tarvex/tarvexGenerate.cmake
./usr/share/cmake/tarvex/tarvexTargets-CONFIG.cmake
./usr/share/cmake/tarvex/tarvexTargets.cmake
./usr/share/doc/tarvex/copyright
./usr/share/man/man1/tarvex-catalog.1.gz
./usr/share/man/man1/tarvex-lint.1.gz
./usr/share/man/man1/tarvex.1.gz
./usr/share/man/man3/tarvex-errors.3.gz
LIST
diff -u "$work/want" "$work/files" || fail "package contents"

dpkg-deb -I "$deb" > "$work/info"
for field in 'Package: tarvex' 'Section: devel' 'Maintainer: tarvex developers' 'Depends: .*libc6'; do
  grep -q "^ $field" "$work/info" || { cat "$work/info"; fail "control lacks '$field'"; }
done

mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
for page in man1/tarvex.1 man1/tarvex-lint.1 man1/tarvex-catalog.1 man3/tarvex-errors.3; do
  gz="$work/root/usr/share/man/$page.gz"
  # gzip -n: no file name (flag bit 3) and no time stamp (bytes 4-7).
  header=$(od -An -tu1 -N8 "$gz" | tr -s ' ')
  [ "$header" = " 31 139 8 0 0 0 0 0" ] || fail "$page not gzipped with -n: $header"
  gzip -dc "$gz" | cmp - "$docs/${page#*/}" || fail "packaged $page differs from the source"
done
tail -n +5 "$work/root/usr/share/doc/tarvex/copyright" | cmp - "$src/LICENSE" ||
  fail "copyright file does not hold the licence"
grep -qx 'License: MIT' "$work/root/usr/share/doc/tarvex/copyright" || fail "copyright file does not name the licence"
"$work/root/usr/bin/tarvex" 2>&1 | grep -q '^no errfiles specified$' || fail "packaged tool does not run"
printf '#include "errors.h"\nint main(void) { return errfac_lookup(0) != 0; }\n' > "$work/use.c"
PKG_CONFIG_LIBDIR="$work/root/usr/lib/pkgconfig" \
  pkg-config --cflags --libs tarvex-errors > "$work/flags" || fail "pkg-config does not read the packaged file"
cc -o "$work/use" "$work/use.c" $(cat "$work/flags") || fail "build against the packaged library"
"$work/use" || fail "program built against the packaged library"
# The maintainer is a configure-time setting.
cmake -S "$src" -B "$work/conf" -DBUILD_TESTING=OFF -DTARVEX_BUILD_EXAMPLES=OFF \
  "-DTARVEX_PACKAGE_MAINTAINER=Jane Doe <jane@example.org>" >"$work/log" 2>&1 || { cat "$work/log"; fail "configure"; }
grep -qxF 'set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Jane Doe <jane@example.org>")' "$work/conf/CPackConfig.cmake" ||
  fail "TARVEX_PACKAGE_MAINTAINER does not reach the package"
echo "Debian package is complete"
