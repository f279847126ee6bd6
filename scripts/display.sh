# shellcheck shell=bash
# An X display for wine's windows, sourced by the scripts that need one (scripts/run,
# scripts/test, bench/frame). Safe under `set -euo pipefail`.

# start_display [FIRST LAST]: when DISPLAY is unset, starts Xvfb on the first free display number
# in FIRST..LAST (90..120 unless given), waits at most 5 s for its socket and exports DISPLAY.
# Sets xvfb_pid to the server's pid for the caller to end (stop_display), or to "" when DISPLAY
# was already set. Returns non-zero when no server came up.
start_display() {
  xvfb_pid=""
  if [ -n "${DISPLAY:-}" ]; then return 0; fi
  local first=${1:-90} last=${2:-120} n
  for n in $(seq "$first" "$last"); do
    if [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then continue; fi
    # Tall enough for the serving window at 200 %: 1036 rows of client area and its caption.
    Xvfb ":$n" -screen 0 1280x1200x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      if [ -e "/tmp/.X11-unix/X$n" ]; then
        export DISPLAY=":$n"
        return 0
      fi
      # Gone: another server took the number in the meantime; try the next one.
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  echo "no X display: Xvfb did not start on any of :$first to :$last" >&2
  return 1
}

# stop_display: ends the server start_display started, if any.
stop_display() {
  if [ -n "${xvfb_pid:-}" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  xvfb_pid=""
}
