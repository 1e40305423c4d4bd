# Sourced by the tests that play a game with real X events. Every wait lasts as long as the player
# lives and makes progress (tools/display.sh's qz_wait_progress): a sanitized player on loaded
# cores may take minutes to draw its first frames, and the test's own time limit ends one that
# never does.
. "$(dirname "${BASH_SOURCE[0]}")/../../tools/display.sh"

# qz_find_window <pid>: prints the id of the player's window, fails while there is none.
qz_find_window() {
  local window
  window=$(xdotool search --all --pid "$1" --name '^Quazel' 2>/dev/null | head -n1)
  # On a display of the test's own, the one window of that name is the player's, even where
  # the server has not yet read the process id the window carries.
  [ -z "$window" ] && [ -n "${QZ_OWN_DISPLAY:-}" ] && window=$(xdotool search --name '^Quazel' 2>/dev/null | head -n1)
  [ -n "$window" ] && echo "$window"
}

# qz_player_window <pid> [<CPU seconds>]: prints the id of the player's window once it appears
# (while the player lives and makes progress, for at most that much of its CPU time when given);
# otherwise stops the player, prints its log (log.txt), whether it was still running and then its
# threads' stacks (with gdb, when installed), and exits the test with a failure.
qz_player_window() {
  local pid=$1 window=""
  window=$(qz_wait_progress "$pid" "${2:-0}" qz_find_window "$pid")
  if [ -z "$window" ]; then
    if qz_cpu_ticks "$pid" >/dev/null; then
      echo "the player is still running; the windows on $DISPLAY, with their names and process ids:" >&2
      for w in $(xdotool search --name '' 2>/dev/null | head -n10); do
        echo "  $w '$(xdotool getwindowname "$w" 2>&1)' pid $(xdotool getwindowpid "$w" 2>&1)" >&2
      done
      command -v gdb >/dev/null && gdb -batch -p "$pid" -ex "thread apply all bt 12" 2>/dev/null | grep -E '^(Thread|#)' >&2
    else
      echo "the player has ended" >&2
    fi
    kill "$pid" 2>/dev/null
    echo "the display $DISPLAY answers: $(xdotool getdisplaygeometry 2>&1)" >&2
    cat log.txt >&2
    echo "the player's window was not found" >&2
    exit 1
  fi
  echo "$window"
}

# qz_bring_up: the player's window (pid's) found again, as the one found before may have been
# replaced since, then raised and focused over any other window; sets window. A window that was
# there and is no longer found within the player's next frames fails the test with what it saw.
qz_bring_up() {
  window=$(qz_player_window "$pid" "$qz_answer_cpu") || exit 1
  xdotool windowraise "$window" 2>/dev/null
  xdotool windowfocus "$window" 2>/dev/null
  sleep 0.3
}

# qz_point_at <x> <y>: the player's window brought up and the pointer put at (x, y) of it.
qz_point_at() {
  qz_bring_up
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.3
}

# qz_end_player: ends the run as its player would, with Escape held over the window until the
# player has ended (it reads the key at the end of a frame, which on loaded cores may come long
# after; SIGTERM would leave it 5 s), and sets code to the exit code. A player that had ended
# already is only waited for; one that does not end gets SIGKILL (137).
qz_end_player() {
  if qz_cpu_ticks "$pid" >/dev/null; then
    qz_bring_up
    xdotool keydown Escape
    qz_wait_for "$qz_answer_cpu" false
    xdotool keyup Escape
    qz_cpu_ticks "$pid" >/dev/null && kill -KILL "$pid"
  fi
  wait "$pid"
  code=$?
}

# qz_click_to_end <x> <y>: a left click at (x, y) of the player's window, sent again (three times
# at most) while no script error has come of it; then the player ends by itself, or else is
# killed (it may close its window before Escape could find it); sets code to the exit code.
qz_click_to_end() {
  for _ in 1 2 3; do
    qz_point_at "$1" "$2"
    xdotool click 1
    qz_wait_for "$qz_answer_cpu" grep -qF 'Killing VM' log.txt && break
  done
  qz_wait_for "$qz_answer_cpu" false
  qz_cpu_ticks "$pid" >/dev/null && kill -KILL "$pid"
  wait "$pid"
  code=$?
}

# qz_start_game <player> <game folder> <scratch folder> <player arguments...>: copies the game into
# the emptied scratch folder and starts the player there (its log in log.txt); sets pid.
qz_start_game() {
  local player=$1 game=$2 work=$3
  shift 3
  rm -rf "$work"
  mkdir -p "$work"
  cp -r "$game"/. "$work"
  cd "$work" || exit 1
  "$player" "$@" > log.txt 2>&1 &
  pid=$!
}

# qz_play_game <player> <game folder> <scratch folder> <ready text> <player arguments...>: with a
# display and xdotool (else exit 77, skipped), copies the game into the emptied scratch folder,
# plays it there (its log in log.txt) and waits for its window and then for a log line holding
# the ready text; sets pid and window.
qz_play_game() {
  local player=$1 game=$2 work=$3 ready=$4
  shift 4
  [ -n "${DISPLAY:-}" ] || { echo "no display to open a window on"; exit 77; }
  command -v xdotool >/dev/null || { echo "xdotool is not installed"; exit 77; }
  qz_start_game "$player" "$game" "$work" "$@"
  window=$(qz_player_window "$pid") || exit 1
  qz_wait_for 0 grep -qF "$ready" log.txt
}

# The player's CPU time within which it answers an X event: many frames, even of a sanitized
# player drawing with software OpenGL.
qz_answer_cpu=20

# qz_wait_for <CPU seconds> <command...>: runs the command every 0.1 s until it succeeds, while
# the player (pid) lives and makes progress, for at most that much of the player's own CPU time
# (0: no bound but the test's); its last answer. A bound is for an answer that may not come, such
# as one to an X event that got lost, sent again when the wait fails.
qz_wait_for() {
  qz_wait_progress "$pid" "$@"
}
