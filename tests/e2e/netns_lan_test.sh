#!/usr/bin/env bash
# The advertised address on a machine whose first adapter is a gateway-less virtual switch and
# whose second carries the default route. Runs inside a network namespace of its own, so the
# adapters are the test's; under wine with a prefix and wineserver of its own, since wine reads
# the adapters in its own service process.
# Usage: netns_lan_test.sh PROBE [--wine]   (exit 77: namespaces not available here)
set -uo pipefail
probe=$1
wine_mode=${2:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
unshare -n true 2>/dev/null || { echo "no network namespaces here"; exit 77; }

tmp=$(mktemp -d /tmp/ferry-netns.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
export probe wine_mode tmp root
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
    wineserver -k >/dev/null 2>&1 || true
  else
    got=$(timeout 60 "$probe")
  fi
  echo "advertised: $got"
  [ "$got" = 192.168.50.7 ]
'
