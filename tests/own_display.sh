#!/usr/bin/env bash
# Runs a test on an X server of its own, so that the windows of tests running beside it can
# take neither its pointer nor its focus. When no server starts, the test runs as it is (and
# skips what needs a display).
unset DISPLAY
. "$(dirname "$0")/../tools/display.sh"
if qz_start_display; then
  export QZ_OWN_DISPLAY=1
else
  echo "own_display.sh: no X server of its own; running without one" >&2
fi
"$@"
code=$?
# A server of its own that ended during the test explains a window that never came.
if [ -n "${QZ_OWN_DISPLAY:-}" ] && ! kill -0 "$qz_xvfb_pid" 2>/dev/null; then
  echo "own_display.sh: the X server of this test ($DISPLAY) ended during it" >&2
fi
exit "$code"
