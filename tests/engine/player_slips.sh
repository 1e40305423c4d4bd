#!/usr/bin/env bash
# The slips game (games/slips_scripts) ended the ways that need a process or a window to act on:
#   player_slips.sh <player> <game folder> <scratch folder> <how> <kill line> <ready text> <player arguments...>
# how "TERM" or "INT": the stop signal, once the game has printed the ready text; "escape":
# Escape held over the game's window (as a player ends it); "click": a left click on the button
# of the game's 2D layer (300..500 across, 250..350 down of its 800 x 600 window), sent again
# while its answer has not come. Each run ends with exit code 3 and the kill line given, printed
# once. Exit 77: skipped (a window needs a display, and xdotool).
set -u
. "$(dirname "$0")/player_window.sh"
player=$1
game=$2
work=$3
how=$4
kill_line=$5
ready=$6
shift 6

if [ "$how" = TERM ] || [ "$how" = INT ]; then
  qz_start_game "$player" "$game" "$work" "$@"
  qz_wait_for 0 grep -qxF "$ready" log.txt
  kill -"$how" "$pid"
  wait "$pid"
  code=$?
else
  qz_play_game "$player" "$game" "$work" "$ready" "$@"
  if [ "$how" = click ]; then
    qz_click_to_end 400 300
  else
    qz_end_player
  fi
fi
cat log.txt
fail=0
[ "$code" -eq 3 ] || { echo "exit code $code, expected 3"; fail=1; }
[ "$(grep -cxF "$kill_line" log.txt)" -eq 1 ] || { echo "missing the line, or more than one: $kill_line"; fail=1; }
exit "$fail"
