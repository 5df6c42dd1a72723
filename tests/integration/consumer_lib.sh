# What the tests of an installed tarvex share, sourced with $build set to
# the tarvex build tree: a work directory removed at the end, fail, tarvex
# installed from the build tree into $work/prefix with every file that a
# package of it holds, and says, for a message in a log that CMake wrapped.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in bin/tarvex bin/tarvex-lint bin/tarvex-catalog share/man/man1/tarvex.1 share/man/man1/tarvex-lint.1 \
         share/man/man1/tarvex-catalog.1 share/cmake/tarvex/tarvexConfig.cmake \
         share/cmake/tarvex/tarvexConfigVersion.cmake share/cmake/tarvex/tarvexGenerate.cmake \
         include/tarvex/errors.h lib/pkgconfig/tarvex-errors.pc share/man/man3/tarvex-errors.3; do
  [ -f "$work/prefix/$f" ] || fail "install did not put $f"
done
# Static by default, shared with BUILD_SHARED_LIBS.
[ -f "$work/prefix/lib/libtarvex-errors.a" ] || [ -f "$work/prefix/lib/libtarvex-errors.so" ] ||
  fail "install did not put the run-time library"

# Whether the log $1 holds the text $2, wherever CMake broke its lines.
says() { tr -s ' \n' '  ' <"$1" | grep -qF "$2"; }
