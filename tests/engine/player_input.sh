#!/usr/bin/env bash
# The demo played with real X events: xdotool presses the space bar and clicks the left button
# over the player's window, the scripts kick the ball and say so on the log.
# Usage: player_input.sh <player> <demo folder> <scratch folder>. Exit 77: skipped.
set -u
. "$(dirname "$0")/player_window.sh"
player=$1
game=$2
work=$3
[ -n "${DISPLAY:-}" ] || { echo "no display to open a window on"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool is not installed"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
cp -r "$game"/. "$work"
cd "$work" || exit 1

# The run has no time limit and its show lasts an hour (the yard alone ends the game when its
# show is over, after 8 s of game time): the test waits for each answer in the log, then ends it
# with Escape.
"$player" crates.nms -r gl2 -m none -time_live 0 -Df g_show_length 3600 > log.txt 2>&1 &
pid=$!
window=$(qz_player_window "$pid") || exit 1
# Once the scene runs: the pointer over the window, a quarter across and down, then the keys.
qz_wait_for 0 grep -q 'Crates yard set up' log.txt
# Other tests' windows (other players among them) may open over it meanwhile: raise and
# focus it before each event, and send it again while its answer has not come.
for _ in 1 2 3; do
  qz_point_at 200 150
  xdotool key space
  qz_wait_for "$qz_answer_cpu" grep -qxF '[S] Yard: space bar pressed' log.txt && break
done
for _ in 1 2 3; do
  qz_point_at 200 150
  xdotool click 1
  qz_wait_for "$qz_answer_cpu" grep -qE '^\[S\] Yard: left click at' log.txt && break
done
qz_wait_for "$qz_answer_cpu" grep -qxF '[S] Ball: kicked up' log.txt
qz_end_player
cat log.txt
fail=0
[ "$code" -eq 0 ] || { echo "exit code $code"; fail=1; }
for line in '[S] Yard: space bar pressed' '[S] Ball: kicked up'; do
  grep -qxF "$line" log.txt || { echo "missing line: $line"; fail=1; }
done
# Where the click lands is the pointer's, which other tests on the display may move meanwhile
# (a quarter across and down when nothing else does).
grep -qE '^\[S\] Yard: left click at [0-9]+% across, [0-9]+% down$' log.txt || { echo "missing the click line"; fail=1; }
exit "$fail"
