# Generates two facilities, compiles them strictly with the system C compiler
# against the test errors.h, and runs the check program on what they store.
set -eu
tool=$1
here=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/fileio.err" "$here/netio.err" "$here/errors.h" "$here/check.c" "$work"
mkdir "$work/reg"
cp "$here/tarvex_t" "$work/reg"
cd "$work"
"$tool" -Rreg fileio netio 2>trace
cc -std=c99 -Wall -Wextra -Werror -pedantic -o check check.c fileio.c netio.c
./check
echo "generated sources compile and store their tables"
