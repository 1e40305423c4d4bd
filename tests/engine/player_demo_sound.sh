#!/usr/bin/env bash
# The demo's settings window answering real X events (xdotool), its sound captured by the file
# mixer: a click on its "Sound" check box reaches the box's handler, which turns it off and mutes
# everything the game plays (the music and the lift's chimes go on, unheard), and a second click
# turns it on again and the game is heard again. Neither click is the yard's: the ball is not
# kicked. The game runs on a fixed frame time, so that the capture's time is the game's.
# Usage: player_demo_sound.sh <player> <demo folder> <scratch folder> <wav_peak>. Exit 77: skipped.
set -u
. "$(dirname "$0")/player_window.sh"
player=$1
game=$2
work=$3
wav_peak=$4
[ -n "${DISPLAY:-}" ] || { echo "no display to open a window on"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool is not installed"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
cp -r "$game"/. "$work"
cd "$work" || exit 1

# The run has no time limit: the test waits for each answer in the log, then ends it with Escape
# (exit code 0, the capture finished). The player's own engine.cfg, beside it, holds.
"$player" crates.ngp -P -r gl2 -m file capture.wav -time_live 0 -Df g_fixed_frame 0.05 > log.txt 2>&1 &
pid=$!
window=$(qz_player_window "$pid") || exit 1
# lift_after <text>: one of the lift's chimes (every two seconds) logged after the line holding text.
lift_after() {
  awk -v t="$1" 'index($0, t) { on = 1; next } on && /^\[S\] Lift: at the/ { found = 1 } END { exit !found }' log.txt
}
qz_wait_for 0 grep -q 'Hud: settings window built' log.txt
qz_wait_for 0 grep -qF '[S] Lift: at the top' log.txt
# The settings window lies at (960, 40) of the layer's 1280 x 960 pixels, 260 x 170: its widget
# area (inside the skin's 12-pixel corners) holds a text, the box and the button, a third each,
# so the box is the middle third, around (1090, 121): (681, 75) of the 800 x 600 window.
# click_box <answer>: clicks the box and waits for the answer in the log; the click is sent again
# while the answer has not come within the player's next frames. Without an answer the run ends
# there, and the checks below say what was missing.
click_box() {
  for _ in 1 2 3; do
    qz_point_at 681 75
    xdotool click 1
    qz_wait_for "$qz_answer_cpu" grep -q "$1" log.txt && return 0
  done
  return 1
}
click_box 'Hud: sound off' && qz_wait_for 0 lift_after 'Hud: sound off' &&
  click_box 'Hud: sound on at' && qz_wait_for 0 lift_after 'Hud: sound on at'
qz_end_player
cat log.txt
fail=0
[ "$code" -eq 0 ] || { echo "exit code $code"; fail=1; }
grep -qxF '[S] Hud: settings window built, sound on' log.txt || { echo "missing the settings line"; fail=1; }
# Off, then on: in that order, once each.
turns=$(grep -E '^\[S\] Hud: sound (on|off) at [0-9.]+ s of game time$' log.txt | sed -E 's/ at .*//' | tr '\n' '|')
[ "$turns" = "[S] Hud: sound off|[S] Hud: sound on|" ] || { echo "the box turned: '$turns'"; fail=1; }
grep -qF '[S] Hud: button pressed' log.txt && { echo "the click reached the button"; fail=1; }
# The clicks were the HUD's, not the yard's.
[ "$(grep -c '^\[S\] Yard: the HUD took the click at' log.txt)" = 2 ] || { echo "the yard did not leave both clicks to the HUD"; fail=1; }
grep -qF '[S] Ball: kicked up' log.txt && { echo "a click on the HUD kicked the ball"; fail=1; }
grep -qF '[S] Yard: left click at' log.txt && { echo "a click on the HUD reached the yard"; fail=1; }

# The capture: sound before the first click, nothing at all from the first click to the second
# (the lift chimed meanwhile), sound again after it. Its time is the game's, within a frame or
# two (0.05 s each) of what the lines say.
off=$(sed -nE 's/^\[S\] Hud: sound off at ([0-9.]+) s of game time$/\1/p' log.txt)
on=$(sed -nE 's/^\[S\] Hud: sound on at ([0-9.]+) s of game time$/\1/p' log.txt)
if [ -n "$off" ] && [ -n "$on" ]; then
  read -r before_from before_to muted_from muted_to after_from < <(awk -v a="$off" -v b="$on" \
    'BEGIN { printf "%.3f %.3f %.3f %.3f %.3f\n", a - 1.0, a - 0.15, a + 0.15, b - 0.15, b + 0.15 }')
  before=$("$wav_peak" --between "$before_from" "$before_to" capture.wav)
  muted=$("$wav_peak" --between "$muted_from" "$muted_to" capture.wav)
  after=$("$wav_peak" --between "$after_from" end capture.wav)
  echo "sound off at $off s, on at $on s; peaks: $before before, $muted while off, $after after"
  [ "${before:-0}" -ge 1000 ] || { echo "nothing heard before the box was unticked"; fail=1; }
  [ "${muted:-1}" -eq 0 ] || { echo "sound heard while the box was unticked"; fail=1; }
  [ "${after:-0}" -ge 1000 ] || { echo "nothing heard after the box was ticked again"; fail=1; }
fi
exit "$fail"
