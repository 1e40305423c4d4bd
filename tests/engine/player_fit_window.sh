#!/usr/bin/env bash
# The demo's project in a window whose size is not the one engine.cfg asks for, clicked with real
# X events (xdotool): full screen at 800 x 600 on a display that offers no such mode (the player
# says so and fills the desktop), or a window resized to 1000 x 500 while the game runs. The HUD's
# "Kick" button is clicked where it is drawn at that size, and a click a quarter across and down
# the window reads so in the yard's script.
# Usage: player_fit_window.sh <player> <demo folder> <scratch folder> fullscreen|resize.
# Exit 77: skipped.
set -u
. "$(dirname "$0")/player_window.sh"
player=$1
game=$2
work=$3
how=$4
[ -n "${DISPLAY:-}" ] || { echo "no display to open a window on"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool is not installed"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
cp -r "$game"/. "$work"
cd "$work" || exit 1
full=False
[ "$how" = fullscreen ] && full=True
printf '<NML=1.0>\n<Fullscreen=%s>\n<Width=800>\n<Height=600>\n<ShadowMapping=True>\n<Bloom=True>\n' "$full" > fit.cfg

# The run has no time limit: the test waits for the clicks' answers in the log, then ends it with
# Escape (exit code 0).
"$player" crates.ngp -P -r gl2 -m none -time_live 0 -C fit.cfg > log.txt 2>&1 &
pid=$!
window=$(qz_player_window "$pid") || exit 1
qz_wait_for 0 grep -q 'Hud: settings window built' log.txt
geometry() { xdotool getwindowgeometry "$window" | awk '/Geometry/ { split($2, s, "x"); print s[1], s[2] }'; }
resized() { [ "$(geometry)" = "1000 500" ]; }
if [ "$how" = resize ]; then
  xdotool windowsize "$window" 1000 500
  qz_wait_for "$qz_answer_cpu" resized
fi
read -r width height < <(geometry)
# The button's picture is centred at (1022, 158) of the layer's 1280 x 960 pixels, which the
# layer draws at its own aspect ratio in the middle of the window's width.
read -r kx ky < <(awk -v w="$width" -v h="$height" 'BEGIN { printf "%d %d\n", ((1022 / 1280 - 0.5) * (1280 / 960) * (h / w) + 0.5) * w, 158 / 960 * h }')
# click_at <x> <y> <line>: clicks there and waits for the game's answer in the log; the click is
# sent again while the answer has not come within the player's next frames.
click_at() {
  for _ in 1 2 3; do
    qz_point_at "$1" "$2"
    xdotool click 1
    qz_wait_for "$qz_answer_cpu" grep -qxF "$3" log.txt && return 0
  done
  return 1
}
click_at "$kx" "$ky" '[S] Hud: button pressed'
click_at $((width / 4)) $((height / 4)) '[S] Yard: left click at 25% across, 25% down'
click_at $((width * 3 / 5)) $((height * 4 / 5)) '[S] Yard: left click at 60% across, 80% down'
qz_end_player
cat log.txt
echo "window $width x $height, the button at $kx, $ky"
fail=0
[ "$code" -eq 0 ] || { echo "exit code $code"; fail=1; }
if [ "$how" = fullscreen ]; then
  [ "$width x $height" != "800 x 600" ] || { echo "the display was expected to offer no 800 x 600 mode"; fail=1; }
  grep -qxF "[*] The display offers no 800 x 600 mode: full screen at the desktop's $width x $height, the frame drawn to fill it." log.txt ||
    { echo "missing the line about the desktop's mode"; fail=1; }
else
  [ "$width x $height" = "1000 x 500" ] || { echo "the window was not resized"; fail=1; }
fi
[ "$(grep -cxF '[S] Hud: button pressed' log.txt)" = 1 ] || { echo "the button was not pressed once"; fail=1; }
for line in '[S] Yard: left click at 25% across, 25% down' '[S] Yard: left click at 60% across, 80% down'; do
  grep -qxF "$line" log.txt || { echo "missing line: $line"; fail=1; }
done
exit "$fail"
