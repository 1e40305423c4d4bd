#!/usr/bin/env bash
# Plays an example game of the guide on the player, with real X events (xdotool), and checks its
# log.
# Usage: drive_example.sh <player> <example folder> <scratch folder> <step>... -- <player arguments>...
# Steps, in order:
#   pack:<packer>     first step only: the folder is packed into resource.qza in the scratch
#                     folder with the packing tool, instead of copied there
#   wait:<text>       a log line holding the text
#   key:<key name>    a key pressed and released over the player's window
#   click:<x>,<y>     a left click at those pixels of the window
#   escape            Escape held for a second: the run ends (the player's own exit)
#   again             the run ends, then the player runs again with the same arguments
#   line:<line>       checked at the end: the exact line is in the log of some run
# Each run must end by itself with exit code 0 and no "[!] " line other than those of the line:
# steps. Every wait lasts as long as the player lives and makes progress (player_window.sh), the
# test's own time limit ends one that never ends. Exit 77: skipped.
set -u
. "$(dirname "$0")/../engine/player_window.sh"
player=$1
game=$2
work=$3
shift 3
steps=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do steps+=("$1"); shift; done
[ $# -gt 0 ] && shift
[ -n "${DISPLAY:-}" ] || { echo "no display to open a window on"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool is not installed"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
case "${steps[0]:-}" in
  pack:*) "${steps[0]#pack:}" "$game" "$work/resource.qza" || { echo "packing failed"; exit 1; } ;;
  *) cp -r "$game"/. "$work" ;;
esac
cd "$work" || exit 1

fail=0
runs=0
: > expected.txt
for step in "${steps[@]}"; do
  case "$step" in line:*) printf '%s\n' "${step#line:}" >> expected.txt ;; esac
done
start() {
  runs=$((runs + 1))
  "$player" "$@" > log.txt 2>&1 &
  pid=$!
}
# The run ends by itself (one that stops making progress is stopped); its log is kept.
finish() {
  qz_wait_for 0 false
  if qz_cpu_ticks "$pid" >/dev/null; then
    kill -9 "$pid"
    echo "run $runs did not end by itself"
    fail=1
  fi
  wait "$pid"
  local code=$?
  echo "--- run $runs ---"
  cat log.txt
  cat log.txt >> all-runs.txt
  [ "$code" -eq 0 ] || { echo "run $runs: exit code $code"; fail=1; }
  if grep '^\[!\] ' log.txt | grep -qvxF -f expected.txt; then echo "run $runs printed an error line"; fail=1; fi
}

start "$@"
# Other windows may open over the player's meanwhile: each event first raises and focuses it.
for step in "${steps[@]}"; do
  case "$step" in
    wait:*)
      text=${step#wait:}
      qz_wait_for 0 grep -qF -- "$text" log.txt || { echo "run $runs: no line with '$text'"; fail=1; } ;;
    key:*)
      qz_bring_up
      xdotool key "${step#key:}"
      sleep 0.5 ;;
    escape)
      # The player tests whether Escape is down at the end of a frame: held until the run ends
      # (a frame of a sanitized player on a loaded machine may take seconds).
      qz_bring_up
      xdotool keydown Escape
      qz_wait_for "$qz_answer_cpu" false
      xdotool keyup Escape ;;
    click:*)
      position=${step#click:}
      qz_point_at "${position%,*}" "${position#*,}"
      xdotool click 1
      sleep 0.5 ;;
    again)
      finish
      start "$@" ;;
  esac
done
finish
for step in "${steps[@]}"; do
  case "$step" in
    line:*) grep -qxF -- "${step#line:}" all-runs.txt || { echo "missing the line '${step#line:}'"; fail=1; } ;;
  esac
done
exit "$fail"
