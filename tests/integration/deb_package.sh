# Builds the Debian package and checks what it holds and says of itself.
set -eu
build=$1
page=$2   # the man page source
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
./usr/bin/tarvex-lint
./usr/share/cmake/tarvex/tarvexConfig.cmake
./usr/share/cmake/tarvex/tarvexConfigVersion.cmake
./usr/share/cmake/tarvex/tarvexGenerate.cmake
./usr/share/cmake/tarvex/tarvexTargets-CONFIG.cmake
./usr/share/cmake/tarvex/tarvexTargets.cmake
./usr/share/doc/tarvex/copyright
./usr/share/man/man1/tarvex-lint.1.gz
./usr/share/man/man1/tarvex.1.gz
LIST
diff -u "$work/want" "$work/files" || fail "package contents"

dpkg-deb -I "$deb" > "$work/info"
for field in 'Package: tarvex' 'Section: devel' 'Maintainer: tarvex developers' 'Depends: .*libc6'; do
  grep -q "^ $field" "$work/info" || { cat "$work/info"; fail "control lacks '$field'"; }
done

mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
gz="$work/root/usr/share/man/man1/tarvex.1.gz"
# gzip -n: no file name (flag bit 3) and no time stamp (bytes 4-7).
header=$(od -An -tu1 -N8 "$gz" | tr -s ' ')
[ "$header" = " 31 139 8 0 0 0 0 0" ] || fail "man page not gzipped with -n: $header"
gzip -dc "$gz" | cmp - "$page" || fail "packaged man page differs from the source"
tail -n +5 "$work/root/usr/share/doc/tarvex/copyright" | cmp - "$src/LICENSE" ||
  fail "copyright file does not hold the licence"
grep -qx 'License: MIT' "$work/root/usr/share/doc/tarvex/copyright" || fail "copyright file does not name the licence"
"$work/root/usr/bin/tarvex" 2>&1 | grep -q '^no errfiles specified$' || fail "packaged tool does not run"
# The maintainer is a configure-time setting.
cmake -S "$src" -B "$work/conf" -DBUILD_TESTING=OFF -DTARVEX_BUILD_EXAMPLES=OFF \
  "-DTARVEX_PACKAGE_MAINTAINER=Jane Doe <jane@example.org>" >"$work/log" 2>&1 || { cat "$work/log"; fail "configure"; }
grep -qxF 'set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Jane Doe <jane@example.org>")' "$work/conf/CPackConfig.cmake" ||
  fail "TARVEX_PACKAGE_MAINTAINER does not reach the package"
echo "Debian package is complete"
