# The journal catalogue that tarvex-catalog writes is what journalctl takes:
# built into the database of a root directory of the test's own, it lists an
# entry per code under the MESSAGE_ID that Python's uuid.uuid5() gives for
# the names, and gives back each entry's fields and explanation.
set -eu
catalog=$1
fixture=$2
command -v journalctl >/dev/null || { echo "SKIP: journalctl missing (Debian package systemd)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cp -r "$fixture/." "$work"
cd "$work"

mkdir -p root/usr/lib/systemd/catalog root/var/lib/systemd/catalog
"$catalog" -Rreg --format=journald fileio.err net.err \
  > root/usr/lib/systemd/catalog/tarvex.catalog 2>log || { cat log; fail "no catalogue"; }
journalctl --root=root --update-catalog >log 2>&1 || { cat log; fail "journalctl refused the catalogue"; }
journalctl --root=root --list-catalog > list 2>log || { cat log; fail "--list-catalog"; }

id() {
  python3 -c 'import sys, uuid
print(uuid.uuid5(uuid.UUID("9ba0cbc4-94a0-43a9-a2be-3c3c7a1b6ef3"), sys.argv[1] + "\0" + sys.argv[2]).hex)' "$1" "$2"
}

# facility, macro name, subject
while IFS='|' read -r facility macro subject; do
  grep -qxF "$(id "$facility" "$macro") $facility: $subject" list ||
    { cat list; fail "no entry for $macro"; }
done <<LIST
FileIO|FIO_NOTFOUND|file %s not found
FileIO|FIO_BADMODE|bad open mode
FileIO|FIO_OLD|old
Net|NET_DOWN|link down
LIST
[ "$(wc -l < list)" -eq 4 ] || { cat list; fail "entries other than the codes"; }

journalctl --root=root --dump-catalog "$(id FileIO FIO_NOTFOUND)" > entry 2>log || { cat log; fail "--dump-catalog"; }
cat > want <<ENTRY
-- $(id FileIO FIO_NOTFOUND)
Subject: file %s not found
Defined-By: FileIO
Documentation: https://errors.example/FileIO/FIO_NOTFOUND

FIO_NOTFOUND (12288)

The file named does not exist.
See the manual.

ENTRY
diff want entry || fail "the entry of FIO_NOTFOUND"
journalctl --root=root --dump-catalog "$(id FileIO FIO_BADMODE)" > entry 2>log || { cat log; fail "--dump-catalog"; }
grep -qxF "This code is deprecated: use FIO_NOTFOUND instead." entry || { cat entry; fail "the deprecation of FIO_BADMODE"; }
echo "journald catalogue: ok"
