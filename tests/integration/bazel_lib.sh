# What the Bazel tests share: their skips, workspaces of the example project on a tarvex tree, and Bazel runs
# that keep their server and outputs in an output root of their own, offline
# (rules_java maps to Debian's bazel-rules-java, rules_cc to the tree's
# stand-in). Sourced with $work set to a fresh directory.
rules_java=/usr/share/bazel/rules/java
fail() { echo "FAIL: $*"; exit 1; }

need_bazel() {
  command -v bazel >/dev/null || { echo "bazel not found: install the Debian package bazel-bootstrap"; exit 77; }
  [ -f "$rules_java/WORKSPACE" ] ||
    { echo "$rules_java not found: install the Debian package bazel-rules-java"; exit 77; }
}

# The files of the tarvex tree that its Bazel build reads, copied to $1, so
# that a workspace can use a checkout at another path.
copy_tarvex() {
  mkdir -p "$1"
  for f in BUILD.bazel WORKSPACE MODULE.bazel LICENSE bazel catalog errfac lint runtime; do
    cp -r "$source/$f" "$1/"
  done
}

# A workspace at $1 of the example project $project on the tarvex tree $2.
make_workspace() {
  mkdir -p "$(dirname "$1")"
  cp -r "$project" "$1"
  cat >"$1/WORKSPACE" <<END
workspace(name = "app")

local_repository(name = "rules_cc", path = "$2/bazel/offline/rules_cc")

local_repository(name = "rules_java", path = "$rules_java")

local_repository(name = "tarvex", path = "$2")
END
}

# Bazel in the workspace $1 with the output root $2; the server ends itself
# if a run is cut short, and stop_bazel ends it otherwise.
servers=""
bzl() {
  ws=$1 root=$2
  shift 2
  case " $servers " in *" $ws|$root "*) ;; *) servers="$servers $ws|$root" ;; esac
  (cd "$ws" && bazel --output_user_root="$root" --nohome_rc --max_idle_secs=300 "$@") </dev/null
}
# A build in $1 with the output root $2, logged to $3, which is shown when
# the build fails; try_build for one that may fail, its log kept to be read.
# Debian's system bazelrc turns --sandbox_debug on, which floods the log.
try_build() {
  ws=$1 root=$2 log=$3
  shift 3
  bzl "$ws" "$root" build --spawn_strategy=sandboxed --nosandbox_debug "$@" >"$log" 2>&1
}
build() {
  try_build "$@" || { cat "$3"; return 1; }
}
stop_bazel() {
  for server in $servers; do
    (cd "${server%%|*}" && bazel --output_user_root="${server#*|}" --nohome_rc shutdown) >/dev/null 2>&1 || true
  done
  servers=""
}
# The server that the test started, which is stopped by its pid at the end
# as Bazel's are; Bazel leaves its outputs read-only.
server=""
cleanup() {
  [ -z "$server" ] || { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; }
  stop_bazel
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The tarvex spawns of an execution log, as bazel_spawns.py lists them,
# against the list on standard input.
check_spawns() {
  python3 "$(dirname "$0")/bazel_spawns.py" "$1" >"$work/spawns.seen" || fail "$2: no execution log"
  diff -u - "$work/spawns.seen" || fail "$2: the spawns differ from the list"
}

# A port on the loopback interface that nothing listens on now.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
# Whether something accepts connections on the loopback port $1.
listening() {
  python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1)' "$1" 2>/dev/null
}
# Whether $server comes to listen on the loopback port $1 within 30 s;
# false at once when it ends.
await_server() {
  for _ in $(seq 120); do
    listening "$1" && return 0
    kill -0 "$server" 2>/dev/null || return 1
    sleep 0.25
  done
  return 1
}
