# What the explanations, links and deprecations of the definitions become in
# the source code of other languages, each built with its own compiler: a
# deprecated code warns where a program uses it (C++17 and Rust), a code that
# is not builds warning-free, and Python's lookup gives the notes back. The
# X-macro lists and the template are what they are without the notes.
# Usage: notes_languages.sh TARVEX_CATALOG FIXTURE INCLUDE
set -eu
catalog=$1
fixture=$2
include=$3  # the folder of the configured errors.h and errors.hpp
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cp -r "$fixture/." "$work"
cd "$work"
mkdir plain
cp -r reg plain/
# The notes become comments, so that every other line keeps its number.
for f in *.err; do sed 's/^\.\(doc\|url\|deprecated\)\b/;/' "$f" > "plain/$f"; done
defs="fileio.err net.err"

for format in xmacro pot; do
  "$catalog" -Rreg --format=$format $defs > with.out || fail "--format=$format"
  (cd plain && "$catalog" -Rreg --format=$format $defs) > without.out || fail "--format=$format without the notes"
  cmp with.out without.out || fail "--format=$format differs with the notes"
done

"$catalog" -Rreg --format=cxx $defs > app.hpp || fail "--format=cxx"
for cxx in g++ clang++; do
  command -v $cxx >/dev/null || fail "$cxx missing"
  for use in NOTFOUND BADMODE; do
    printf '#include "app.hpp"\nint main() { return static_cast<int>(FileIO::%s) == 0; }\n' $use > use.cc
    for std in c++11 c++17; do
      if $cxx -std=$std -Wall -Wextra -Wpedantic -Werror -I"$include" -I. -fsyntax-only use.cc 2>log; then
        [ $use = NOTFOUND ] || [ $std = c++11 ] || fail "$cxx -std=$std: no warning for the deprecated FileIO::$use"
      else
        [ $use = BADMODE ] && [ $std = c++17 ] || { cat log; fail "$cxx -std=$std: FileIO::$use"; }
        grep -q "use FIO_NOTFOUND instead" log || { cat log; fail "$cxx: the warning names no replacement"; }
      fi
    done
  done
done

if command -v rustc >/dev/null; then
  "$catalog" -Rreg --format=rust $defs > app.rs || fail "--format=rust"
  for use in NOTFOUND BADMODE; do
    printf '#[path = "app.rs"]\nmod app;\nfn main() { println!("{}", app::FileIO::%s.code()); }\n' $use > use.rs
    if rustc --edition 2018 -D warnings -o use use.rs >log 2>&1; then
      [ $use = NOTFOUND ] || fail "rustc: no warning for the deprecated FileIO::$use"
      [ "$(./use)" = 12288 ] || fail "rustc: the code of FileIO::$use"
    else
      [ $use = BADMODE ] || { cat log; fail "rustc: FileIO::$use"; }
      grep -q "deprecated.*use FIO_NOTFOUND instead" log || { cat log; fail "rustc: the warning names no replacement"; }
    fi
  done
else
  echo "rustc not installed (Debian package rustc): the Rust output is not checked"
fi

"$catalog" -Rreg --format=python $defs > app.py || fail "--format=python"
python3 - <<'PY' || fail "the Python module"
import app
found = app.lookup(12288)
assert found.doc == "The file named does not exist.\nSee the manual.", found.doc
assert found.url == "https://errors.example/FileIO/FIO_NOTFOUND", found.url
assert found.deprecated is None
assert app.lookup(12289).doc is None
assert app.lookup(12289).deprecated == "FIO_NOTFOUND"
assert app.lookup(20480).url is None
assert "BADMODE (use FIO_NOTFOUND)" in app.FileIO.__doc__, app.FileIO.__doc__
assert "Deprecated" not in app.Net.__doc__, app.Net.__doc__
PY
echo "notes in other languages: ok"
