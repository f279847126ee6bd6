#!/usr/bin/env bash
# The advertised address on a machine whose first adapter is a gateway-less virtual switch and
# whose second carries the default route. Runs inside a network namespace of its own, so the
# adapters are the test's; under wine with a prefix and wineserver of its own, since wine reads
# the adapters in its own service process.
# Under wine, when a program and an X display are given, the window's QR code must carry the
# same address: it is read back from a screenshot as a phone's camera would.
# Usage: netns_lan_test.sh PROBE [--wine [FERRYLINK_EXE]]   (exit 77: namespaces not available here)
set -uo pipefail
probe=$1
wine_mode=${2:-}
program=${3:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/ports.sh"  # alone in its namespace, the program takes the first port
session="${WINEPREFIX:-$root/.deps/wine}/ferry-display"  # the display scripts/wine-session started
[ -z "${DISPLAY:-}" ] && [ -f "$session" ] && source "$session"
unshare -n true 2>/dev/null || { echo "no network namespaces here"; exit 77; }

tmp=$(mktemp -d /tmp/ferry-netns.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
export probe wine_mode program tmp root FERRY_FIRST_PORT
unshare -n bash -c '
  set -e
  ip link set lo up
  ip link add vEthernet type veth peer name vEthernet-peer
  ip addr add 172.20.0.1/20 dev vEthernet
  ip link set vEthernet up
  ip link set vEthernet-peer up
  ip link add wlan0 type veth peer name wlan0-peer
  ip addr add 192.168.50.7/24 dev wlan0
  ip link set wlan0 up
  ip link set wlan0-peer up
  ip route add default via 192.168.50.1 dev wlan0
  if [ "$wine_mode" = --wine ]; then
    export WINEPREFIX="$tmp/prefix" WINEDEBUG=-all LC_ALL=C.UTF-8
    WINEDLLOVERRIDES="mscoree,mshtml=" wine wineboot -i </dev/null >/dev/null 2>&1
    got=$(timeout 60 wine "$probe" </dev/null 2>/dev/null | tr -d "\r")
    if [ -n "$program" ] && [ -n "${DISPLAY:-}" ]; then
      echo "a file to share" >"$tmp/shared.txt"
      wine "$program" "Z:${tmp//\//\\}\\shared.txt" </dev/null >/dev/null 2>&1 &
      pid=$!
      window=""
      for _ in $(seq 150); do
        window=$(xdotool search --onlyvisible --pid "$pid" --name "^FerryLink\$" 2>/dev/null | head -n 1)
        [ -n "$window" ] && break
        sleep 0.2
      done
      shown=""
      for _ in $(seq 20); do
        [ -n "$window" ] || break
        timeout 30 import -window "$window" "$tmp/window.png" 2>/dev/null &&
          shown=$(zbarimg --quiet --raw "$tmp/window.png" 2>/dev/null) && [ -n "$shown" ] && break
        sleep 0.3
      done
      curl -s --max-time 10 "http://127.0.0.1:$FERRY_FIRST_PORT/shutdown" >/dev/null || true
      for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill "$pid" 2>/dev/null || true
      echo "QR code: $shown"
      [ "$shown" = "http://192.168.50.7:$FERRY_FIRST_PORT" ] || got="QR code says $shown"
    fi
    wineserver -k >/dev/null 2>&1 || true
  else
    got=$(timeout 60 "$probe")
  fi
  echo "advertised: $got"
  [ "$got" = 192.168.50.7 ]
'
