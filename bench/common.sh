# Shared by the benchmarks: builds, servers on loopback, and their clean-up.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/ports.sh"
work=$(mktemp -d /tmp/ferry-bench.XXXXXX)
pids=()

cleanup() {
  # A server that has already ended must not cut the clean-up short under set -e.
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  if [ -f "$work/nginx.pid" ]; then kill "$(cat "$work/nginx.pid")" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

prepare() {
  bash "$root/scripts/setup" >/dev/null
  command -v ab >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends apache2-utils >/dev/null
  local preset
  for preset in native-release windows; do
    if ! (cd "$root" && cmake --preset "$preset" && cmake --build --preset "$preset" -j2) >"$work/build.log" 2>&1; then
      tail -n 30 "$work/build.log" >&2
      echo "bench: the $preset build failed" >&2
      exit 1
    fi
  done
  export WINEPREFIX="${WINEPREFIX:-$root/build/wine}" WINEDEBUG=-all
  wineserver -p </dev/null >/dev/null 2>&1 || true  # already running is fine
  LC_ALL=C.UTF-8 wine cmd /c exit </dev/null >/dev/null 2>&1
}

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Waits until something listens on the port (at most 30 s).
wait_port() {
  for _ in $(seq 300); do listening "$1" && return 0; sleep 0.1; done
  echo "nothing listens on port $1" >&2
  return 1
}

# A free port in FerryLink's range, so that the FerryLink under test binds exactly it.
first_free_ferry_port() {
  for p in $(seq "$FERRY_FIRST_PORT" "$FERRY_LAST_PORT"); do listening "$p" || { echo "$p"; return; }; done
}

# start_ferry native|wine FILE... : starts FerryLink; sets ferry_port and ferry_pid.
# Not meant for $(...): the pid must reach the clean-up list of this shell.
start_ferry() {
  local kind=$1
  shift
  ferry_port=$(first_free_ferry_port)
  if [ "$kind" = native ]; then
    "$root/build/native-release/ui/FerryLink" "$@" </dev/null >/dev/null 2>&1 &
  else
    local args=()
    for f in "$@"; do args+=("Z:${f//\//\\}"); done
    "$root/scripts/wine-run" "$root/dist/FerryLink.exe" "${args[@]}" </dev/null >/dev/null 2>&1 &
  fi
  ferry_pid=$!
  pids+=("$ferry_pid")
  wait_port "$ferry_port"
}

start_python_server() {
  local dir=$1 port=$2
  (cd "$dir" && exec python3 -m http.server "$port" --bind 127.0.0.1) </dev/null >/dev/null 2>&1 &
  pids+=($!)
  wait_port "$port"
}

start_nginx() {
  local dir=$1 port=$2
  mkdir -p "$work/nginx"
  cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon on;
user root;
pid $work/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 256; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  types { text/html html; application/octet-stream bin; }
  client_body_temp_path $work/nginx; proxy_temp_path $work/nginx; fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx; scgi_temp_path $work/nginx;
  server { listen 127.0.0.1:$port; root $dir; }
}
CONF
  nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" 2>/dev/null
  wait_port "$port"
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
