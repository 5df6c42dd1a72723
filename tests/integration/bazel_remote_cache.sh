# Bazel's remote cache shared by two checkouts: nginx's WebDAV module on a
# loopback port serves as the HTTP cache. A clean build of the example
# workspace fills it; a second clean workspace at another path, on a copy of
# tarvex at another path and with another output root, then hits it on every
# tarvex and tarvex-catalog spawn and gets the same outputs; after an edit
# of one definition file, only the spawns that read it miss.
set -eu
source=$1    # the tarvex source tree
project=$2   # the example workspace
work=$(mktemp -d)
. "$(dirname "$0")/bazel_lib.sh"
need_bazel
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx" ] || { echo "nginx not found: install the Debian package nginx"; exit 77; }

# The cache: PUT stores a blob under its path, GET reads it back. Run as
# root, nginx's workers take Debian's web server user, which must own what
# they write to and be let through to it.
cache=$work/cache
mkdir -p "$cache/blobs" "$cache/tmp"
user=""
if [ "$(id -u)" = 0 ]; then
  user="user www-data;"
  chown -R www-data "$cache"
  chmod 711 "$work"
fi
start_cache() {
  port=$(free_port)
  cat >"$cache/nginx.conf" <<END
$user
worker_processes 1;
daemon off;
pid $cache/nginx.pid;
error_log $cache/error.log;
events {}
http {
  access_log off;
  client_body_temp_path $cache/tmp/body;
  proxy_temp_path $cache/tmp/proxy;
  fastcgi_temp_path $cache/tmp/fastcgi;
  uwsgi_temp_path $cache/tmp/uwsgi;
  scgi_temp_path $cache/tmp/scgi;
  server {
    listen 127.0.0.1:$port;
    root $cache/blobs;
    client_max_body_size 0;
    dav_methods PUT;
    create_full_put_path on;
  }
}
END
  "$nginx" -p "$cache" -e "$cache/error.log" -c "$cache/nginx.conf" &
  server=$!
  await_server "$port" && return 0
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=""
  return 1
}
# Another program may take the port between its choice and nginx's bind.
start_cache || start_cache || start_cache || { cat "$cache/error.log"; fail "nginx did not start"; }
remote="--remote_cache=http://127.0.0.1:$port"

targets="//:app //:list"
outputs="my_errors_tarvex/fileio.h my_errors_tarvex/fileio.c my_net_errors_tarvex/netio.h
         my_net_errors_tarvex/netio.c error_list.h"
# A build of the targets in $1 with the output root $2 through the cache,
# named $3, whose tarvex spawns must be the list on standard input.
cached_build() {
  build "$1" "$2" "$work/log" "$remote" --execution_log_json_file="$work/exec.json" $targets || fail "$3"
  check_spawns "$work/exec.json" "$3"
}

make_workspace "$work/a/ws" "$source"
cached_build "$work/a/ws" "$work/a/root" "the build that fills the cache" <<'END'
Tarvex local tarvex my_errors_tarvex/fileio.c my_errors_tarvex/fileio.h
Tarvex local tarvex my_net_errors_tarvex/netio.c my_net_errors_tarvex/netio.h
TarvexCatalog local tarvex-catalog error_list.h
END
bzl "$work/a/ws" "$work/a/root" shutdown

copy_tarvex "$work/b/tarvex"
make_workspace "$work/b/ws" "$work/b/tarvex"
cached_build "$work/b/ws" "$work/b/root" "the build in the second workspace" <<'END'
Tarvex hit tarvex my_errors_tarvex/fileio.c my_errors_tarvex/fileio.h
Tarvex hit tarvex my_net_errors_tarvex/netio.c my_net_errors_tarvex/netio.h
TarvexCatalog hit tarvex-catalog error_list.h
END
for f in $outputs; do
  cmp "$work/a/ws/bazel-bin/$f" "$work/b/ws/bazel-bin/$f" || fail "$f differs between the workspaces"
done
[ "$("$work/b/ws/bazel-bin/app")" = "$("$work/a/ws/bazel-bin/app")" ] || fail "app of the cache differs"

sed -i 's/retry %d/try %d again/' "$work/b/ws/errors.v2/netio.err"
bzl "$work/b/ws" "$work/b/root" clean >/dev/null 2>&1
cached_build "$work/b/ws" "$work/b/root" "the build after an edit" <<'END'
Tarvex hit tarvex my_errors_tarvex/fileio.c my_errors_tarvex/fileio.h
Tarvex local tarvex my_net_errors_tarvex/netio.c my_net_errors_tarvex/netio.h
TarvexCatalog local tarvex-catalog error_list.h
END
"$work/b/ws/bazel-bin/list" | grep -qxF 'NET_RETRY 32769 -1 "d" try %d again' ||
  fail "the edit is not in the list built after it"
echo "bazel remote cache passes"
