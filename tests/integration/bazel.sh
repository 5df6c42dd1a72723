# Builds the example Bazel workspace, which maps this tree as @tarvex and
# uses tarvex_library on two definition files in a dotted directory (one
# facility from tarvex_t, one from tarvex_t.loc), and tarvex_catalog on both
# for a C program on their X-macro lists: the programs print their
# messages and lists, the generated files are the worked example's, two clean builds
# in two output bases give byte-identical outputs, an edit shows in the next
# build and a definition error fails it with tarvex's message. The Bazel
# builds of tarvex and tarvex-lint say what the CMake builds say, and the
# Bazel-built tarvex-lint checks the files against release 1.0 as the Meson
# example's lint test does. Offline with
# Debian's bazel-bootstrap: rules_java maps to Debian's bazel-rules-java and
# rules_cc to the stand-in the tree ships, which re-exports the native rules.
# A library generated with prototypes is linked into a C++ program that
# includes its header as it is, its C source compiled under the prototype
# warnings.
set -eu
tarvex=$1     # the CMake-built tarvex
lint=$2       # the CMake-built tarvex-lint
catalog=$(dirname "$lint")/tarvex-catalog   # built beside it
source=$3     # the tarvex source tree
project=$4    # the example workspace
expected=$5   # the worked example's outputs
work=$(mktemp -d)
. "$(dirname "$0")/bazel_lib.sh"
need_bazel
ws=$work/ws
make_workspace "$ws" "$source"
# Builds in the workspace with the output root $root, logged to $work/log;
# try_ws for one that may fail.
build_ws() { build "$ws" "$root" "$work/log" "$@"; }
try_ws() { try_build "$ws" "$root" "$work/log" "$@"; }
outputs="my_errors_tarvex/fileio.h my_errors_tarvex/fileio.c my_net_errors_tarvex/netio.h my_net_errors_tarvex/netio.c"

for n in 1 2; do
  root="$work/root$n"
  build_ws //:app @tarvex//:tarvex @tarvex//:tarvex-lint @tarvex//:tarvex-catalog || fail "clean build $n"
  if grep -q 'open_istream>' "$work/log"; then cat "$work/log"; fail "trace in the log of clean build $n"; fi
  mkdir "$work/out$n"
  for f in $outputs; do cp "$work/ws/bazel-bin/$f" "$work/out$n/"; done
  cp "$work/ws/bazel-bin/external/tarvex/runtime/include/errors.h" "$work/out$n/"
  [ $n = 2 ] || bzl "$ws" "$root" shutdown
done
for f in fileio.h fileio.c netio.h netio.c errors.h; do
  cmp "$work/out1/$f" "$work/out2/$f" || fail "two clean builds differ in $f"
done
for f in fileio.h fileio.c; do
  diff -u "$expected/$f" "$work/out1/$f" || fail "$f is not the worked example's"
done
grep -qx '#define MAX_FACILITIES 32768' "$work/out1/errors.h" || fail "errors.h without MAX_FACILITIES 32768"
cmp "$source/runtime/errors.hpp" "$work/ws/bazel-bin/external/tarvex/runtime/include/errors.hpp" ||
  fail "errors.hpp is not beside errors.h"

"$work/ws/bazel-bin/app" >"$work/seen" || fail "app did not run"
printf 'app: FileIO ERROR: file data.txt not found\napp: NetIO INFO: retry 3\nNET_RETRY\n(no name)\n' >"$work/want"
diff -u "$work/want" "$work/seen" || fail "app's messages"

bin="$work/ws/bazel-bin/external/tarvex"
for tool in "$tarvex" "$lint" "$catalog"; do
  name=$(basename "$tool")
  for option in --version --help; do
    [ "$("$bin/$name" $option)" = "$("$tool" $option)" ] || fail "$name $option differs from the CMake build's"
  done
done
(cd "$work/ws" && "$bin/tarvex-catalog" -R registry -C . --format=json errors.v2/fileio.err errors.v2/netio.err) \
  >"$work/seen" || fail "tarvex-catalog did not run"
(cd "$work/ws" && "$catalog" -R registry -C . --format=json errors.v2/fileio.err errors.v2/netio.err) \
  >"$work/want" || fail "the CMake build's tarvex-catalog did not run"
diff -u "$work/want" "$work/seen" || fail "tarvex-catalog's document differs from the CMake build's"
# The lint against release 1.0 that the Meson example runs as its test.
lint_release() {
  (cd "$work/ws" && "$bin/tarvex-lint" -R registry --werror -C . --baseline release-1.0.json --baseline-all \
    errors.v2/fileio.err errors.v2/netio.err) >"$work/seen" 2>&1
}
lint_release || { cat "$work/seen"; fail "tarvex-lint --baseline on release 1.0 itself"; }
[ -s "$work/seen" ] && { cat "$work/seen"; fail "tarvex-lint --baseline said something of release 1.0"; }
sed -i '/^BADMODE /d' "$work/ws/errors.v2/fileio.err"
if lint_release; then fail "tarvex-lint --baseline let a code move from release 1.0"; fi
grep -qxF "errors.v2/fileio.err:6:1: error: 'FIO_SHORTREAD' is 12289, but 12290 in the baseline: a code line was removed above it" \
  "$work/seen" || { cat "$work/seen"; fail "tarvex-lint --baseline: no diagnostic of the code that moved"; }
cp "$project/errors.v2/fileio.err" "$work/ws/errors.v2/fileio.err"

# A C program on the X-macro lists of tarvex_catalog.
build_ws //:list || fail "build of the program on the X-macro lists"
if grep -q ': warning: ' "$work/log"; then cat "$work/log"; fail "diagnostics in the log of tarvex_catalog"; fi
"$work/ws/bazel-bin/list" >"$work/seen" || fail "list did not run"
diff -u "$project/list.out" "$work/seen" || fail "the X-macro lists"

sed -i 's/retry %d/try %d again/' "$work/ws/errors.v2/netio.err"
build_ws //:app || fail "build after an edit"
"$work/ws/bazel-bin/app" | grep -qx 'app: NetIO INFO: try 3 again' || fail "edit of a definition file not rebuilt"
build_ws //:list || fail "build of the list after an edit"
"$work/ws/bazel-bin/list" | grep -qxF 'NET_RETRY 32769 -1 "d" try %d again' ||
  fail "edit of a definition file not listed again"

sed -i 's/^\.facility NetIO NET_$/.facility Unknown NET_/' "$work/ws/errors.v2/netio.err"
if try_ws //:app; then fail "a definition error did not fail the build"; fi
grep -qx 'facility: Unknown not found' "$work/log" || { cat "$work/log"; fail "no tarvex message in the failed build's log"; }
if try_ws //:error_list; then fail "a definition error did not fail tarvex_catalog"; fi
grep -q "errors.v2/netio.err:2:11: error: facility 'Unknown' is not in the registry" "$work/log" ||
  { cat "$work/log"; fail "no diagnostic in the log of the failed tarvex_catalog"; }

cat >>"$work/ws/BUILD.bazel" <<'END'

tarvex_library(
    name = "proto_errors",
    srcs = ["errors.v2/fileio.err"],
    registry = ":registry",
    prototypes = True,
    copts = ["-std=c99", "-Wall", "-Wextra", "-Wpedantic", "-Wstrict-prototypes",
             "-Wmissing-prototypes", "-Werror"],
)

cc_binary(
    name = "proto_app",
    srcs = ["proto_app.cc"],
    deps = [":proto_errors"],
)
END
cat >"$work/ws/proto_app.cc" <<'END'
#include <cstdio>

#include "errors.h"
#include "fileio.h"

int main() {
  FIO_errinit();
  return errfac_report(stdout, "proto_app", FIO_NOTFOUND, "in.txt") < 0;
}
END
build_ws //:proto_app || fail "C++ program with a library of prototypes = True"
[ "$("$work/ws/bazel-bin/proto_app")" = "proto_app: FileIO ERROR: file in.txt not found" ] ||
  fail "proto_app's message"

# Definition files that tarvex_library refuses when the build is analysed;
# the message ends its line.
mkdir "$work/ws/other"
cp "$project/errors.v2/fileio.err" "$work/ws/other/fileio.err"
cp "$project/errors.v2/fileio.err" "$work/ws/other/noext"
cat >>"$work/ws/BUILD.bazel" <<'END'

tarvex_library(
    name = "twice",
    srcs = ["errors.v2/fileio.err", "other/fileio.err"],
    registry = ":registry",
)

tarvex_library(
    name = "noext",
    srcs = ["other/noext"],
    registry = ":registry",
)

tarvex_library(
    name = "noregistry",
    srcs = ["errors.v2/fileio.err"],
    registry = "other/noext",
)
END
while IFS='|' read -r target message; do
  if try_ws "//:$target"; then fail "$target: tarvex_library accepted it"; fi
  awk -v m="$message" 'substr($0, length($0) - length(m) + 1) == m { found = 1 }
                       END { exit !found }' "$work/log" ||
    { cat "$work/log"; fail "$target: no line ending in '$message'"; }
done <<'END'
twice|errors.v2/fileio.err and other/fileio.err would both write fileio.h and fileio.c
noext|other/noext: a definition file needs a base name and an extension
noregistry|registry //:other/noext must hold exactly one file named tarvex_t, not 0
END
echo "bazel builds pass"
