# The man pages format without a single warning.
set -eu
for page in "$@"; do
  out=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$out" ] || { printf '%s: %s\n' "$page" "$out"; exit 1; }
done
echo "man pages are clean"
