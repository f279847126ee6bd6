# Shared by the benchmarks: builds, servers on loopback, and their clean-up.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/ports.sh"
work=$(mktemp -d /tmp/ferry-bench.XXXXXX)
pids=()

cleanup() {
  # Wine's programs hold the display open: they end before the X server goes.
  if [ -n "${xvfb:-}" ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
  fi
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
  start_wine
}

# start_wine: an X server of the benchmark's own (xvfb, DISPLAY), then the prefix's wineserver and
# a first program on it. The order matters: wine's desktop process keeps the display of the program
# that started it, and one started without a display leaves every later window without one. A
# wineserver already running in the prefix is ended first for the same reason. The display is our
# own even when one is at hand, so that bench/frame's X server time is the program's doing alone.
start_wine() {
  export WINEPREFIX="${WINEPREFIX:-$root/.deps/wine}" WINEDEBUG=-all
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  # shellcheck source=scripts/display.sh
  source "$root/scripts/display.sh"
  unset DISPLAY
  start_display 140 170
  xvfb=$xvfb_pid
  pids+=("$xvfb")
  wineserver -p </dev/null >/dev/null 2>&1 || true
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

# The programs started; bench/compare points them at another revision's builds, and so does
# FERRY_NATIVE / FERRY_EXE for a before-and-after run of one benchmark.
ferry_native=${FERRY_NATIVE:-$root/build/native-release/app/FerryLink}
ferry_exe=${FERRY_EXE:-$root/dist/FerryLink.exe}
upload_native=$root/build/native-release/bench/upload_server
upload_exe=$root/build/windows/bench/upload_server.exe

# start_ferry native|wine FILE... : starts FerryLink; sets ferry_port and ferry_pid.
# Not meant for $(...): the pid must reach the clean-up list of this shell.
start_ferry() {
  local kind=$1
  shift
  ferry_port=$(first_free_ferry_port)
  if [ "$kind" = native ]; then
    "$ferry_native" "$@" </dev/null >/dev/null 2>&1 &
  else
    local args=()
    for f in "$@"; do args+=("Z:${f//\//\\}"); done
    "$root/scripts/wine-run" "$ferry_exe" "${args[@]}" </dev/null >/dev/null 2>&1 &
  fi
  ferry_pid=$!
  pids+=("$ferry_pid")
  # Other copies on the machine take ports from the same range: measure only our own.
  local owner=$ferry_pid
  [ "$kind" = native ] || owner=$(wineserver_pid)
  wait_own_port "$ferry_port" "$ferry_pid" "$owner"
}

start_python_server() {
  local dir=$1 port=$2
  (cd "$dir" && exec python3 -m http.server "$port" --bind 127.0.0.1) </dev/null >/dev/null 2>&1 &
  pids+=($!)
  wait_port "$port"
}

# start_nginx DIR PORT [CONNECTIONS]: nginx serving DIR on loopback, with sendfile.
start_nginx() {
  local dir=$1 port=$2 connections=${3:-256}
  mkdir -p "$work/nginx"
  cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon on;
user root;
pid $work/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections $connections; }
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

# Our own ports, away from FerryLink's (scripts/ports.sh) where other developers' copies run, and below
# the range the system hands out to outgoing connections. pick_port appends the port to `chosen`.
chosen=()
pick_port() {
  local p
  for _ in $(seq 200); do
    p=$((20000 + RANDOM % 12000))
    [[ " ${chosen[*]} " == *" $p "* ]] && continue
    ss -Hltn "sport = :$p" | grep -q . && continue
    chosen+=("$p")
    return 0
  done
  echo "bench: no free port found above 20000" >&2
  exit 1
}
listening_pids() { ss -Hltnp "sport = :$1" | grep -o 'pid=[0-9]*' | cut -d= -f2; }
# Waits (at most 30 s) until `owner` listens on the port, while `pid` lives: nothing is sent to a
# port another program holds. Under wine the listener is held by the prefix's wineserver.
wait_own_port() {
  local port=$1 pid=$2 owner=$3
  for _ in $(seq 300); do
    listening_pids "$port" | grep -qx "$owner" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "bench: port $port did not open for process $pid" >&2
  return 1
}
# The prefix's wineserver works in a folder named after the prefix's device and inode.
wineserver_pid() {
  local id p
  id=$(stat -c '%d %i' "$WINEPREFIX" | awk '{printf "server-%x-%x", $1, $2}')
  for p in /proc/[0-9]*; do
    case "$(readlink "$p/cwd" 2>/dev/null)" in */"$id") basename "$p"; return ;; esac
  done
}
winpath() { echo "Z:${1//\//\\}"; }

# bench/upload_server's receiving key (BENCH_RECEIVE_KEY there): uploads go to /r/<key>/up/NAME.
upload_server_key=b2ench3key

# start_upload_server native|wine FOLDER STOP_FILE [TEXTS]: bench/upload_server on a port of its own,
# storing into FOLDER until STOP_FILE appears, taking texts for the phone from the file TEXTS (a FIFO:
# opened read-write, so that the open does not wait for a writer; nothing unless given); sets
# upload_port and upload_pid. Built by the caller (target upload_server in the native-release and
# windows presets).
start_upload_server() {
  local kind=$1 folder=$2 stop_file=$3 texts=${4:-/dev/null}
  pick_port
  upload_port=${chosen[-1]}
  if [ "$kind" = native ]; then
    "$upload_native" "$upload_port" "$folder" "$stop_file" \
      <>"$texts" >/dev/null 2>&1 &
  else
    # wine execs its way to the program: this pid becomes the upload_server.exe process.
    "$root/scripts/wine-run" "$upload_exe" "$upload_port" \
      "$(winpath "$folder")" "$(winpath "$stop_file")" <>"$texts" >/dev/null 2>&1 &
  fi
  upload_pid=$!
  pids+=("$upload_pid")
  local owner=$upload_pid
  [ "$kind" = native ] || owner=$(wineserver_pid)
  wait_own_port "$upload_port" "$upload_pid" "$owner"
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
