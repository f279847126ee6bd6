# shellcheck shell=bash
# What a long step is doing, said on stderr, for the scripts that build or install (run, test,
# setup). Safe under `set -euo pipefail`.

# say TEXT...: one line on stderr.
say() { printf '%s\n' "$*" >&2; }

# elapsed START: whole seconds since START (a `date +%s` value).
elapsed() { echo "$(($(date +%s) - $1)) s"; }

# show_lines LABEL: each line read from stdin shown after LABEL on one line of the terminal,
# rewritten in place and cut to its width; nothing when stderr is no terminal.
show_lines() {
  local label=$1 line width shown=false
  if [ ! -t 2 ]; then
    cat >/dev/null
    return 0
  fi
  width=$(tput cols 2>/dev/null || echo 80)
  while IFS= read -r line; do
    line="$label: $line"
    printf '\r\033[K%s' "${line:0:$((width - 1))}" >&2
    shown=true
  done
  if $shown; then printf '\r\033[K' >&2; fi
}

# show_build LABEL: ninja's "[N/M] what" lines from stdin as LABEL's progress: on a terminal one
# line rewritten in place, elsewhere (a CI log), or with PROGRESS_LINES set, a line at each tenth
# of the way.
show_build() {
  local label=$1 line tenth shown=-1
  if [ -t 2 ] && [ -z "${PROGRESS_LINES:-}" ]; then
    grep --line-buffered -E '^\[[0-9]+/[0-9]+\]' | show_lines "$label"
    return 0
  fi
  while IFS= read -r line; do
    [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]] || continue
    tenth=$((BASH_REMATCH[1] * 10 / BASH_REMATCH[2]))
    if [ "$tenth" -ne "$shown" ]; then
      say "$label: [${BASH_REMATCH[1]}/${BASH_REMATCH[2]}]"
      shown=$tenth
    fi
  done
}

# build_preset PRESET LOG [TARGET...]: configures PRESET where its build folder is new or older
# than the presets (ninja itself configures again when a CMakeLists.txt changes) and builds it
# (only the TARGETs when given) with its progress shown, the whole output in LOG. Returns
# non-zero when either fails.
build_preset() {
  local preset=$1 log=$2
  shift 2
  local targets=() ninja_file="build/$preset/build.ninja"
  if [ $# -gt 0 ]; then targets=(--target "$@"); fi
  : >"$log"
  if [ ! -f "$ninja_file" ] || [ CMakePresets.json -nt "$ninja_file" ]; then
    cmake --preset "$preset" >"$log" 2>&1 || return 1
  fi
  cmake --build --preset "$preset" -j2 "${targets[@]}" 2>&1 | tee -a "$log" | show_build "$preset: building"
  return "${PIPESTATUS[0]}"
}
