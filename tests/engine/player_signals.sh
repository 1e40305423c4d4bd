#!/usr/bin/env bash
# SIGTERM and SIGINT to the player (the script_bounds game):
#   player_signals.sh <player> <game folder> <scratch folder> <renderer> <TERM|INT> <how>
# how "once": a running game gets one signal and ends like Escape, exit code 0, its shutdown done,
#   before the 5 s a held frame is given. "again": a game whose frame is held (its script waits in
#   a native call) gets one signal, still runs, and a second one ends it at once with 128 + the
#   signal and one line, well before the 5 s. "held": the held game gets one signal only, which
#   ends it after 5 s with 128 + the signal and one line. The time bounds leave a sanitized player
#   on a loaded machine seconds to close, and still tell an ending at the signal from one at the
#   5 s (and that from a run that never ends); for "once" the exit code 0 and the closing lines
#   tell the ending at the signal from the 5 s one (128 + the signal), and the bound only a run
#   that does not end. "save": as "again", the frame held in the middle of a picture's save over
#   "shot.tga" (the file the save writes first, beside it, is a pipe no one reads): the run ended
#   at once leaves the old "shot.tga" as it was and nothing beside it. "setup": the game is the
#   fan-out level, whose set-up would run for ever: one signal while the player sets it up ends
#   the run as "once" does, before its first frame (no scene reset). Exit 77: skipped (a window
#   needs a display).
set -u
. "$(dirname "$0")/../../tools/display.sh"
player=$1
game=$2
work=$3
renderer=$4
name=$5
how=$6
signal=$(kill -l "$name")
if [ "$renderer" = gl2 ] && [ -z "${DISPLAY:-}" ]; then
  echo "no display to open a window on"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
cp -r "$game"/. "$work"
cd "$work" || exit 1

now_ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000)); }
fail() {
  cat log.txt
  echo "$*"
  kill -KILL "$pid" 2>/dev/null
  exit 1
}
# While the player lives and makes progress.
wait_for_line() {
  qz_wait_progress "$pid" 0 grep -qxF "$1" log.txt
}

if [ "$how" = setup ]; then
  work_args=()
  ready="[H] Setup scene 'f0.nms'"
elif [ "$how" = once ]; then
  work_args=(-Ds g_work run -Di g_depth 0 -Ds g_place update)
  ready="[S] Running"
elif [ "$how" = save ]; then
  printf 'the old picture' > shot.tga
  mkfifo shot.tga.saving
  exec 3<>shot.tga.saving  # open for reading, never read: the save stops once the pipe is full
  work_args=(-Ds g_work hold_save -Di g_depth 256 -Ds g_place update)
  ready="[S] Saving"
else
  mkfifo hold.fifo
  work_args=(-Ds g_work hold -Di g_depth 0 -Ds g_place update)
  ready="[S] Holding"
fi
if [ "$how" = setup ]; then
  # The player's own engine.cfg, no run time: the signal alone ends the set-up.
  "$player" f0.nms -r "$renderer" -m none -time_live 0 > log.txt 2>&1 &
else
  # The time bound of script calls is a minute here: the held frame is ended by the signals alone.
  "$player" game.ngp -P -r "$renderer" -m none -time_live 60 -C "$(cd "$game/../configs" && pwd)/long_script_calls.cfg" \
    "${work_args[@]}" > log.txt 2>&1 &
fi
pid=$!
wait_for_line "$ready" || fail "the game never printed '$ready'"
[ "$how" = setup ] && sleep 1  # well into the copies

kill -"$name" "$pid"
sent=$(now_ms)
expected=0
line=""
most=20000
if [ "$how" = again ] || [ "$how" = save ]; then
  sleep 0.5
  kill -0 "$pid" 2>/dev/null || fail "the first signal ended a held frame"
  kill -"$name" "$pid"
  sent=$(now_ms)
  expected=$((128 + signal))
  line="[!] Stop signal $signal came again: the run ends at once."
  most=3500
elif [ "$how" = held ]; then
  expected=$((128 + signal))
  line="[!] Stop signal $signal was not taken within 5 seconds (the frame did not end): the run ends at once."
  most=30000
fi
wait "$pid"
code=$?
elapsed=$(($(now_ms) - sent))
status=0
[ "$code" -eq "$expected" ] || { echo "exit code $code, expected $expected"; status=1; }
[ "$elapsed" -le "$most" ] || { echo "ended $elapsed ms after the signal, at most $most ms expected"; status=1; }
if [ -n "$line" ]; then
  grep -qxF "$line" log.txt || { echo "missing the line '$line'"; status=1; }
  [ "$how" = again ] || [ "$how" = save ] || [ "$elapsed" -ge 4500 ] || { echo "ended $elapsed ms after the signal, before its 5 seconds"; status=1; }
else
  grep -q '^\[!\]' log.txt && { echo "an error line was printed"; status=1; }
  grep -qxF "Done." log.txt || { echo "the run did not close normally (no 'Done.')"; status=1; }
fi
if [ "$how" = setup ]; then
  grep -qxF "[H] Scene reset" log.txt && { echo "the set-up went on to its end"; status=1; }
fi
if [ "$how" = save ]; then
  [ "$(cat shot.tga)" = "the old picture" ] || { echo "shot.tga is not the old picture"; status=1; }
  [ ! -e shot.tga.saving ] || { echo "the save's shot.tga.saving was left beside it"; status=1; }
fi
[ "$status" -eq 0 ] || cat log.txt
echo "$name $how with -r $renderer: exit code $code, $elapsed ms after the signal"
exit "$status"
