# The template of a fixture is what GNU gettext takes: msginit makes a
# translation of it; msgfmt -c compiles that translation once its texts are
# translated with the conversions of the originals, refuses one whose
# conversions differ from a c-format original's, and lets a no-c-format text
# keep a '%' of its own. msgunfmt gives back the decoded texts as msgids.
set -eu
catalog=$1
fixture=$2
for tool in msginit msgfmt msgunfmt; do
  command -v $tool >/dev/null || { echo "SKIP: $tool missing (Debian package gettext)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cp -r "$fixture/." "$work"
cd "$work"

"$catalog" -Rreg --format=pot fileio.err texts.err > app.pot 2>log || { cat log; fail "no template"; }
msginit --no-translator -l de_DE.UTF-8 -i app.pot -o de.po >log 2>&1 || { cat log; fail "msginit"; }

# Fills in the translations, one "msgid<TAB>msgstr" a line of the table, both
# written with PO escapes; a msgid may be split over several lines in the file.
translate() {
  python3 - "$1" "$2" <<'PY'
import sys
table = dict(line.split("\t") for line in open(sys.argv[2]).read().splitlines())
lines, out, i = open(sys.argv[1]).read().splitlines(), [], 0
while i < len(lines):
    out.append(lines[i])
    if lines[i].startswith("msgid "):
        msgid = lines[i][7:-1]
        while lines[i + 1].startswith('"'):
            i += 1
            out.append(lines[i])
            msgid += lines[i][1:-1]
        if msgid in table:
            out.append('msgstr "%s"' % table.pop(msgid))
            i += 1
            while i + 1 < len(lines) and lines[i + 1].startswith('"'):
                i += 1
    i += 1
if table:
    sys.exit("no entry for " + ", ".join(table))
open(sys.argv[1], "w").write("\n".join(out) + "\n")
PY
}

tab=$(printf '\t')
cp de.po good.po
cat > good.txt <<TABLE
file %s not found${tab}Datei %s nicht gefunden
short read at record %d${tab}kurzer Satz %d
retry %d${tab}erneut (100 % sicher)
line one\\nline \\"two\\"${tab}Zeile eins\\nZeile \\"zwei\\"
TABLE
translate good.po good.txt
msgfmt -c -o good.mo good.po >log 2>&1 || { cat log; fail "msgfmt -c refused a good translation"; }
msgunfmt good.mo > back.po
grep -qxF 'msgstr "Datei %s nicht gefunden"' back.po || fail "translation not in the compiled catalogue"
# msgunfmt splits a msgid after each newline it holds.
tr -d '\n' < back.po | grep -qF 'msgid """line one\n""line \"two\""msgstr' ||
  fail "decoded text not the msgid"

cp de.po bad.po
printf 'file %%s not found\tDatei %%d nicht gefunden\n' > bad.txt
translate bad.po bad.txt
if msgfmt -c -o bad.mo bad.po >log 2>&1; then fail "msgfmt -c took a translation with another conversion"; fi
grep -q "in 'msgid' and 'msgstr' for argument" log || { cat log; fail "msgfmt refused it for another reason"; }
echo "the template passes msginit and msgfmt -c checks its translations"
