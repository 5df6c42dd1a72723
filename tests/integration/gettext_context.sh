# Two codes of one text translated apart: the template made with
# --context=shared has an entry per code for the shared text, each with its
# macro name as msgctxt, and one plain entry for a text of its own; msgfmt -c
# compiles its German translation, and a program with tables made with -n and
# the README's translator (taken from it as it stands) prints the two German
# texts, the plain entry's translation through the fallback, and an
# untranslated text as it is.
set -eu
tool=$1      # tarvex, built in this tree
catalog=$2   # tarvex-catalog, built in this tree
here=$3      # the fixture folder
include=$4   # the folder of the configured errors.h
library=$5   # the run-time library
readme=$6    # README.md
ldflags=${7:-}
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/readme_block.sh"
for t in msgfmt msginit localedef; do
  command -v $t >/dev/null || skip "$t missing (Debian package gettext or libc-bin)"
done
[ -f /usr/share/i18n/locales/de_DE ] && [ -f /usr/share/i18n/charmaps/UTF-8.gz ] ||
  skip "no locale sources in /usr/share/i18n (Debian package locales)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/shop.err" "$here/../gettext/main.c" "$work"
mkdir "$work/reg" "$work/loc"
cp "$here/tarvex_t" "$work/reg"
readme_block "$readme" "### Two codes, one text, two translations" > "$work/translate.c"
grep -q 'errfac_name(code)' "$work/translate.c" || fail "no translator in the README's section"
cd "$work"

"$tool" -q -n -Rreg shop || fail "tarvex -n on shop.err"
# shellcheck disable=SC2086 # ldflags holds several flags
cc -std=c99 -Wall -Wextra -Wpedantic -Werror -I"$include" -I. -o main main.c shop.c \
  "$library" -Wl,-rpath,"$(dirname "$library")" $ldflags || fail "building the program"
localedef -i de_DE -f UTF-8 loc/de_DE.UTF-8 >localedef.log 2>&1 ||
  [ -f loc/de_DE.UTF-8/LC_MESSAGES/SYS_LC_MESSAGES ] ||
  { cat localedef.log; fail "localedef de_DE.UTF-8"; }

"$catalog" -Rreg --format=pot --context=shared shop.err > shop.pot || fail "the template"
[ "$(grep -c '^msgid "cannot open %s"$' shop.pot)" = 2 ] || { cat shop.pot; fail "the shared text is not an entry per code"; }
grep -qx 'msgctxt "SHOP_ORDER"' shop.pot && fail "a text of one code has a context"
msginit --no-translator -l de_DE.UTF-8 -i shop.pot -o de.po >log 2>&1 || { cat log; fail "msginit"; }
# The translator's part, by the context (or none) of each msgid.
awk '/^msgctxt / { context = $2 }
     /^msgid / { id = substr($0, 7); key = context "|" id; context = "" }
     /^msgstr ""$/ && key == "\"SHOP_NOCART\"|\"cannot open %s\"" { $0 = "msgstr \"Warenkorb %s lässt sich nicht öffnen\"" }
     /^msgstr ""$/ && key == "\"SHOP_NOSTOCK\"|\"cannot open %s\"" { $0 = "msgstr \"Lagerliste %s lässt sich nicht öffnen\"" }
     /^msgstr ""$/ && key == "|\"order %d failed\"" { $0 = "msgstr \"Bestellung %d fehlgeschlagen\"" }
     { print }' de.po > de.filled
[ "$(grep -c 'lässt sich\|Bestellung' de.filled)" = 3 ] || { cat de.filled; fail "not every translation went in"; }
mkdir -p msgs/de/LC_MESSAGES
msgfmt -c -o msgs/de/LC_MESSAGES/shop.mo de.filled || fail "msgfmt -c refused the translation"

for run in "de_DE.UTF-8 de.out" "C C.out"; do
  set -- $run
  env -u LANGUAGE LOCPATH="$work/loc" LC_ALL="$1" ./main "$work/msgs" >seen 2>&1 ||
    { cat seen; fail "$1: the program failed"; }
  diff -u "$here/$2" seen || fail "the messages under $1"
done
echo "two codes of one text translated apart: ok"
