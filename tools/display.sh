# Sourced by test.sh and play.sh: without a DISPLAY, starts a virtual X server (Xvfb) for the
# rest of the run, exports DISPLAY and stops the server on exit.
# qz_start_display: returns 0 when a display is there (or was started), 1 otherwise.
# qz_stop_display: stops the server qz_start_display started, if any (its exit trap).
# qz_cpu_ticks, qz_wait_progress: waiting on a process by its progress rather than by the clock.
qz_xvfb_pid=
qz_xvfb_fd_file=
qz_stop_display() {
  if [ -n "$qz_xvfb_pid" ]; then kill "$qz_xvfb_pid" 2>/dev/null || true; fi
  if [ -n "$qz_xvfb_fd_file" ]; then rm -f "$qz_xvfb_fd_file"; fi
}
qz_start_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  command -v Xvfb >/dev/null || return 1
  qz_xvfb_fd_file=$(mktemp)
  # -noreset: by default the server resets when its last client leaves, and drops a connection
  # still in its set-up then; a player starting while a test's xdotool came and went found no
  # display.
  Xvfb -displayfd 9 -noreset -screen 0 1280x1024x24 -nolisten tcp 9>"$qz_xvfb_fd_file" >/dev/null 2>&1 &
  qz_xvfb_pid=$!
  trap qz_stop_display EXIT
  # As long as the server lives and works on: a loaded machine may take long to start it.
  qz_wait_progress "$qz_xvfb_pid" 0 test -s "$qz_xvfb_fd_file" || return 1
  export DISPLAY=":$(head -n1 "$qz_xvfb_fd_file")"
  return 0
}

# qz_cpu_ticks <pid>: the CPU time the process has used so far (user and system, all of its
# threads), in clock ticks; fails once it has ended (a process not yet waited for included).
qz_cpu_ticks() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  # The fields after the command name, which may hold spaces and parentheses: the state first.
  # shellcheck disable=SC2086
  set -- ${stat##*) }
  case $1 in Z | X | x) return 1 ;; esac
  echo $((${12} + ${13}))
}

# qz_wait_progress <pid> <CPU seconds> <command...>: runs the command every 0.1 s until it
# succeeds, while the process lives and makes progress; the command's last answer. The bound is
# the process's own CPU time, not the clock: on loaded cores it gets less CPU time a second, so
# the wait lasts longer, and a wait for an answer that may have been lost (a click, sent again)
# still ends. CPU seconds 0: no bound but the test's own time limit. A process that has used no
# CPU time for 120 s on end is taken as hung (it says so), one that ended as done.
qz_wait_progress() {
  local pid=$1 budget=$(($2 * $(getconf CLK_TCK))) first last now still=$SECONDS
  shift 2
  first=$(qz_cpu_ticks "$pid") || { "$@"; return; }
  last=$first
  while ! "$@"; do
    now=$(qz_cpu_ticks "$pid") || { "$@"; return; }
    if [ "$now" != "$last" ]; then
      last=$now
      still=$SECONDS
    elif [ $((SECONDS - still)) -ge 120 ]; then
      echo "process $pid used no CPU time for 120 s" >&2
      "$@"
      return
    fi
    if [ "$budget" -gt 0 ] && [ $((now - first)) -ge "$budget" ]; then
      "$@"
      return
    fi
    sleep 0.1
  done
}
