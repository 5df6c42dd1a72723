# The man pages format without a single warning, and each one's SEE ALSO
# names every other page of the package.
set -eu
for page in "$@"; do
  out=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$out" ] || { printf '%s: %s\n' "$page" "$out"; exit 1; }
done
for page in "$@"; do
  see_also=$(sed -n '/^\.SH "SEE ALSO"/,$p' "$page")
  for other in "$@"; do
    [ "$other" != "$page" ] || continue
    file=$(basename "$other")
    ref=$(printf '%s' "${file%.*}" | sed 's/-/\\\\-/g')
    printf '%s\n' "$see_also" | grep -q "^\.BR $ref (${file##*.})" ||
      { echo "$page: SEE ALSO does not name ${file%.*}(${file##*.})"; exit 1; }
  done
done
echo "man pages are clean and name each other"
