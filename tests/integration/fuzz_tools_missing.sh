# fuzz/run on a machine without the fuzzers' compilers: it names the Debian
# packages to install and builds nothing, rather than failing partway.
set -eu
run=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A PATH of only what the script needs before it builds.
mkdir "$work/bin"
for tool in bash dirname sort; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
check() {
  want_err=$1; shift
  status=0
  env PATH="$work/bin" FUZZ_OUT="$work/out" bash "$run" 1 "$@" >"$work/stdout" 2>"$work/stderr" ||
    status=$?
  [ "$status" = 2 ] || fail "fuzz/run $*: status $status, want 2"
  printf '%s' "$want_err" | cmp -s - "$work/stderr" ||
    { diff <(printf '%s' "$want_err") "$work/stderr" || true; fail "fuzz/run $*: standard error"; }
  [ ! -s "$work/stdout" ] || fail "fuzz/run $*: wrote to standard output"
  [ ! -e "$work/out" ] || fail "fuzz/run $*: made its output folder"
}
check "fuzz/run: not found: afl-clang-fast++ (Debian package afl++)
fuzz/run: not found: afl-fuzz (Debian package afl++)
" afl
check "fuzz/run: not found: afl-clang-fast++ (Debian package afl++)
fuzz/run: not found: afl-fuzz (Debian package afl++)
fuzz/run: not found: clang (Debian package clang)
fuzz/run: not found: clang++ (Debian package clang)
" gettok format afl
echo "fuzz/run without its compilers: names clang and afl++, builds nothing"
