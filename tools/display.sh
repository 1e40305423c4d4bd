# Sourced by test.sh and play.sh: without a DISPLAY, starts a virtual X server (Xvfb) for the
# rest of the run, exports DISPLAY and stops the server on exit.
# qz_start_display: returns 0 when a display is there (or was started), 1 otherwise.
# qz_stop_display: stops the server qz_start_display started, if any (its exit trap).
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
  Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$qz_xvfb_fd_file" >/dev/null 2>&1 &
  qz_xvfb_pid=$!
  trap qz_stop_display EXIT
  # Up to a minute: a loaded machine may take long to start it.
  for _ in $(seq 600); do [ -s "$qz_xvfb_fd_file" ] && break; sleep 0.1; done
  [ -s "$qz_xvfb_fd_file" ] || return 1
  export DISPLAY=":$(head -n1 "$qz_xvfb_fd_file")"
  return 0
}
