#!/usr/bin/env bash
# The demo's settings window answering real X events (xdotool): a click on its "Sound" check box
# reaches the box's handler, which turns it off, and a second click turns it on again.
# Usage: player_demo_sound.sh <player> <demo folder> <scratch folder>. Exit 77: skipped.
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

# The run has no time limit: the test waits for each answer in the log, then ends it with SIGTERM
# (which ends a game like Escape, exit code 0).
"$player" crates.ngp -P -r gl2 -m none -time_live 0 > log.txt 2>&1 &
pid=$!
window=$(qz_player_window "$pid") || exit 1
qz_wait_for 120 grep -q 'Hud: settings window built' log.txt
# The settings window lies at (960, 40) of the layer's 1280 x 960 pixels, 260 x 170: its widget
# area (inside the skin's 12-pixel corners) holds a text, the box and the button, a third each,
# so the box is the middle third, around (1090, 121): (681, 75) of the 800 x 600 window.
click_box() {
  qz_point_at 681 75
  xdotool click 1
}
click_box
qz_wait_for 60 grep -q 'Hud: sound off' log.txt
click_box
qz_wait_for 60 grep -qxF '[S] Hud: sound on' log.txt
kill -TERM "$pid"
wait "$pid"
code=$?
cat log.txt
fail=0
[ "$code" -eq 0 ] || { echo "exit code $code"; fail=1; }
grep -qxF '[S] Hud: settings window built, sound on' log.txt || { echo "missing the settings line"; fail=1; }
# Off, then on: in that order, once each.
turns=$(grep -E '^\[S\] Hud: sound (on|off)$' log.txt | tr '\n' '|')
[ "$turns" = "[S] Hud: sound off|[S] Hud: sound on|" ] || { echo "the box turned: '$turns'"; fail=1; }
grep -qF '[S] Hud: button pressed' log.txt && { echo "the click reached the button"; fail=1; }
exit "$fail"
