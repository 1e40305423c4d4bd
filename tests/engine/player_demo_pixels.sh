#!/usr/bin/env bash
# The demo played as ./play.sh plays it (the player's own engine.cfg beside it, crates.nms with
# the OpenGL renderer, from the game's folder) and read back from its window from outside the
# player (check_demo_pixels.py): the checker ground in both of its colours, the crates in their
# wood, the ball in one of its colours, the smoke with soft edges. No sound device is needed
# (-m none); every frame lasts 0.05 s of game time however long it takes to draw, and the grabs
# go on while the player lives (the yard's show of 8 s of game time), so a slow machine draws the
# same frames, only later.
# Usage: player_demo_pixels.sh <player> <demo folder> <scratch folder>. Exit 77: skipped.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/player_window.sh"
player=$1
game=$2
work=$3
python=/usr/bin/python3  # Debian's, with PIL (python3-pil)
[ -n "${DISPLAY:-}" ] || { echo "no display to open a window on"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool is not installed"; exit 77; }
"$python" -c 'import PIL.ImageGrab' 2>/dev/null || { echo "$python cannot import PIL"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

(cd "$game" && exec "$player" crates.nms -r gl2 -m none -time_live 0 -Df g_show_length 8 -Df g_fixed_frame 0.05) > log.txt 2>&1 &
pid=$!
window=$(qz_player_window "$pid") || exit 1
"$python" "$here/check_demo_pixels.py" --window "$window" --pid "$pid" --keep last_grab.png
checked=$?
# Escape ends the game (exit code 0); the player may have ended by itself already.
qz_end_player
fail=0
[ "$checked" -eq 0 ] || { echo "the window did not show the yard as drawn (the last grab: $work/last_grab.png)"; fail=1; }
[ "$code" -eq 0 ] || { echo "exit code $code"; fail=1; }
grep -qxF '[S] Crates yard set up (demo version 1)' log.txt || { echo "the yard was not set up"; fail=1; }
if grep -q '^\[!\] ' log.txt; then
  echo "error lines:"
  grep '^\[!\] ' log.txt
  fail=1
fi
[ "$fail" -eq 0 ] || cat log.txt
exit "$fail"
