# Messages in the user's language through GNU gettext: a program linked
# with the run-time library and a translator over dgettext prints the Shop
# facility's messages under a German locale made with localedef and found
# through LOCPATH, so nothing is installed system-wide. The translations
# come from the fixture gettext/de.po, which msgfmt -c accepts; one of them
# reorders its arguments. The same catalogue with one conversion made wrong
# is refused by msgfmt -c and, compiled without the check, that translation
# is not used: its original text prints. Then the commands and the program
# of the README's "Translating messages", taken from it as they stand, on
# the bundled example.
set -eu
tool=$1      # tarvex, built in this tree
here=$2      # the fixture folder
include=$3   # the folder of the configured errors.h
library=$4   # the run-time library
catalog=$5   # tarvex-catalog, built in this tree
readme=$6    # README.md, beside examples/
ldflags=${7:-}
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/readme_block.sh"
command -v msgfmt >/dev/null || skip "msgfmt missing (Debian package gettext)"
command -v msginit >/dev/null || skip "msginit missing (Debian package gettext)"
command -v localedef >/dev/null || skip "localedef missing (Debian package libc-bin)"
[ -f /usr/share/i18n/locales/de_DE ] && [ -f /usr/share/i18n/charmaps/UTF-8.gz ] ||
  skip "no locale sources in /usr/share/i18n (Debian package locales)"

abs() { (cd "$(dirname "$1")" && printf '%s/%s' "$(pwd)" "$(basename "$1")"); }
tool=$(abs "$tool")
here=$(abs "$here")
include=$(abs "$include")
library=$(abs "$library")
catalog=$(abs "$catalog")
readme=$(abs "$readme")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir reg loc
cp "$here/shop.err" "$here/main.c" "$here/translate.c" .
cp "$here/tarvex_t" reg
"$tool" -Rreg shop 2>trace || { cat trace; fail "tarvex on shop.err"; }
# shellcheck disable=SC2086 # ldflags holds several flags
cc -std=c99 -Wall -Wextra -Wpedantic -Werror -I"$include" -I. -o main main.c shop.c \
  "$library" -Wl,-rpath,"$(dirname "$library")" $ldflags || fail "building the program"
localedef -i de_DE -f UTF-8 loc/de_DE.UTF-8 >localedef.log 2>&1 ||
  [ -f loc/de_DE.UTF-8/LC_MESSAGES/SYS_LC_MESSAGES ] ||
  { cat localedef.log; fail "localedef de_DE.UTF-8"; }

# Runs the program under locale $1 with the catalogues in msgs/ and
# compares what it prints with the fixture's $2.
expect() {
  env -u LANGUAGE LOCPATH="$work/loc" LC_ALL="$1" ./main "$work/msgs" >seen 2>&1 ||
    { cat seen; fail "$3: the program failed"; }
  diff -u "$here/$2" seen || fail "$3"
}
catalogue() {  # compiles $1 into the German catalogue of the domain shop
  rm -rf msgs
  mkdir -p msgs/de/LC_MESSAGES
  msgfmt "$@" -o msgs/de/LC_MESSAGES/shop.mo
}

msgfmt -c -o /dev/null "$here/de.po" || fail "msgfmt -c refused de.po"
catalogue "$here/de.po"
expect de_DE.UTF-8 de.out "the German messages"
expect C C.out "the messages in the C locale"

sed 's/^msgstr "Bestellung %d fehlgeschlagen"$/msgstr "Bestellung %s fehlgeschlagen"/' \
  "$here/de.po" >wrong.po
cmp -s "$here/de.po" wrong.po && fail "no translation made wrong"
if msgfmt -c -o /dev/null wrong.po 2>msgfmt.log; then fail "msgfmt -c took %s for %d"; fi
grep -q "in 'msgid' and 'msgstr' for argument" msgfmt.log || { cat msgfmt.log; fail "msgfmt -c refused wrong.po for another reason"; }
catalogue wrong.po
expect de_DE.UTF-8 wrong.out "a translation with a wrong conversion"

# The README's section: its fenced blocks in order are the template and
# msginit, the catalogue's compilation, myprog.c, and the build and run.
# The programs come from PATH as installed ones would; pkg-config answers
# for the run-time library of this tree.
block() { readme_block "$readme" "## Translating messages" "$1"; }
mkdir readme readme/bin
cd readme
cp "$(dirname "$readme")/examples/fileio.err" .
cp -r "$(dirname "$readme")/examples/registry" .
ln -s "$tool" bin/tarvex
ln -s "$catalog" bin/tarvex-catalog
printf '#!/bin/sh\n[ "$*" = "--cflags --libs tarvex-errors" ] || exit 1\necho "-I%s %s %s"\n' \
  "$include" "$library" "$ldflags" > bin/pkg-config
chmod +x bin/pkg-config
PATH="$work/readme/bin:$PATH"
export PATH
block 1 > template.sh
block 2 > compile.sh
block 3 > myprog.c
block 4 > run.sh
grep -q 'msginit --no-translator' template.sh || fail "the README's first block is not the template's"
sh -eu template.sh >log 2>&1 || { cat log; fail "the README's template and msginit"; }
# The translator's part.
sed -i '/^msgid "file %s not found"$/{n;s/^msgstr ""$/msgstr "Datei %s nicht gefunden"/}' de.po
grep -qx 'msgstr "Datei %s nicht gefunden"' de.po || fail "de.po from msginit lacks the msgid of FIO_NOTFOUND"
sh -eu compile.sh >log 2>&1 || { cat log; fail "the README's msgfmt step"; }
env -u LANGUAGE sh -eu run.sh >log 2>seen || { cat log seen; fail "the README's build and run"; }
echo 'copy: FileIO ERROR: Datei in.txt nicht gefunden' > want
diff -u want seen || fail "the README's program under its locale"
echo "translated messages through gettext: German, reordered, a wrong conversion refused, and the README's steps"
