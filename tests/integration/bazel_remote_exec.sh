# Bazel's remote execution: Bazel's own remote worker, compiled from
# Debian's bazel-bootstrap-source against the installed Bazel's server jar,
# runs in a network namespace that has only its loopback interface, with the
# Bazel that uses it. A clean build of the example workspace through it runs
# every tarvex and tarvex-catalog spawn remotely, and its outputs are those
# of a local build.
set -eu
source=$1    # the tarvex source tree
project=$2   # the example workspace
worker_src=/usr/src/bazel-bootstrap/src/tools/remote/src/main/java
server_jar=/usr/share/bazel/A-server.jar
if [ -z "${TARVEX_NETNS:-}" ]; then
  command -v unshare >/dev/null || { echo "unshare not found: install the Debian package util-linux"; exit 77; }
  command -v ip >/dev/null || { echo "ip not found: install the Debian package iproute2"; exit 77; }
  # Without root a user namespace may grant the network namespace.
  for flags in -n -rn; do
    if unshare $flags true 2>/dev/null; then
      TARVEX_NETNS=1 exec unshare $flags sh "$0" "$@"
    fi
  done
  echo "unshare -n is not permitted here: run the test as root"
  exit 77
fi
ip link set lo up
work=$(mktemp -d)
. "$(dirname "$0")/bazel_lib.sh"
need_bazel
[ -d "$worker_src" ] || { echo "$worker_src not found: install the Debian package bazel-bootstrap-source"; exit 77; }
command -v javac >/dev/null || { echo "javac not found: install the Debian package default-jdk-headless"; exit 77; }

# Only this namespace's loopback is there: any port is free.
port=8980
mkdir -p "$work/worker/classes" "$work/worker/work" "$work/worker/cas"
find "$worker_src" -name '*.java' >"$work/worker/sources"
javac -nowarn -d "$work/worker/classes" -cp "$server_jar" @"$work/worker/sources" >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "the remote worker did not compile"; }
java -cp "$work/worker/classes:$server_jar" com.google.devtools.build.remote.worker.RemoteWorker \
  --work_path="$work/worker/work" --cas_path="$work/worker/cas" --listen_port=$port \
  >"$work/worker/log" 2>&1 &
server=$!
await_server $port || { cat "$work/worker/log"; fail "the remote worker does not listen on port $port"; }

targets="//:app //:list"
outputs="my_errors_tarvex/fileio.h my_errors_tarvex/fileio.c my_net_errors_tarvex/netio.h
         my_net_errors_tarvex/netio.c error_list.h"
make_workspace "$work/ws" "$source"
build "$work/ws" "$work/local" "$work/log" $targets || fail "the local build"
mkdir "$work/out"
for f in $outputs; do cp "$work/ws/bazel-bin/$f" "$work/out/"; done
"$work/ws/bazel-bin/list" >"$work/list.local" || fail "list of the local build did not run"
bzl "$work/ws" "$work/local" shutdown

build "$work/ws" "$work/remote" "$work/log" --spawn_strategy=remote --remote_executor=grpc://127.0.0.1:$port \
  --execution_log_json_file="$work/exec.json" $targets || { cat "$work/worker/log"; fail "the remote build"; }
check_spawns "$work/exec.json" "the remote build" <<'END'
Tarvex remote tarvex my_errors_tarvex/fileio.c my_errors_tarvex/fileio.h
Tarvex remote tarvex my_net_errors_tarvex/netio.c my_net_errors_tarvex/netio.h
TarvexCatalog remote tarvex-catalog error_list.h
END
for f in $outputs; do
  cmp "$work/out/$(basename "$f")" "$work/ws/bazel-bin/$f" || fail "$f of the remote build differs from the local one"
done
"$work/ws/bazel-bin/list" | diff -u "$work/list.local" - || fail "list of the remote build"
echo "bazel remote execution passes"
