# The README's tarvex-lint commands, taken from it as they stand and run in
# a copy of examples/: every --explain named in its prose answers, and each
# block that shows a command after "$ " prints what the block shows, the
# 4,097-code file of "Exit status and messages" made as the README says.
set -eu
lint=$1      # tarvex-lint, built in this tree
readme=$2    # README.md, beside examples/
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/readme_block.sh"
abs() { (cd "$(dirname "$1")" && printf '%s/%s' "$(pwd)" "$(basename "$1")"); }
lint=$(abs "$lint")
readme=$(abs "$readme")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$lint" "$work/bin/tarvex-lint"
cp -r "$(dirname "$readme")/examples/." "$work"
cd "$work"
echo '.define Big 7' >> registry/tarvex_t
awk 'BEGIN { print ".facility Big BIG_\n.severity ERROR"
             for (i = 0; i < 4097; i++) printf "E%d \"message %d\"\n", i, i }' > big.err
PATH="$work/bin:$PATH"
export PATH

# The prose's --explain commands, in any section, a code line ahead of each.
grep -o '`tarvex-lint [^`]*--explain [^`]*`' "$readme" | tr -d '`' > explains
[ -s explains ] || fail "no --explain command in the README"
while read -r command; do
  # shellcheck disable=SC2086 # the command as the README writes it
  $command >out 2>&1 || { cat out; fail "'$command' failed"; }
  name=$(printf '%s\n' "$command" | sed 's/.*--explain \([^ ]*\) .*/\1/')
  grep -q "$name" out || { cat out; fail "'$command' does not name $name"; }
done < explains

# The blocks of one "$ tarvex-lint" line and its output, in these sections.
for section in "## Checking with tarvex-lint" "## Exit status and messages"; do
  found=0
  for n in $(seq "$(readme_block "$readme" "$section" count)"); do
    readme_block "$readme" "$section" "$n" > block
    case $(head -1 block) in '$ tarvex-lint '*) ;; *) continue ;; esac
    found=1
    command=$(head -1 block | cut -c3-)
    tail -n +2 block > want
    # shellcheck disable=SC2086 # the command as the README writes it
    $command >seen 2>&1 || true
    diff -u want seen || fail "$section: '$command' prints other than the README shows"
  done
  [ "$found" -eq 1 ] || fail "$section: no command block"
done
echo "the README's tarvex-lint commands print what it shows"
