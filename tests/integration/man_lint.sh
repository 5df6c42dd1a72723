# The man page formats without a single warning.
set -eu
out=$(groff -man -ww -z "$1" 2>&1)
[ -z "$out" ] || { printf '%s\n' "$out"; exit 1; }
echo "man page is clean"
