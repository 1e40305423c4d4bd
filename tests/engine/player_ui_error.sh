#!/usr/bin/env bash
# A run-time error in a UI handler written as a function without a name (the usual way): a real
# click (xdotool) on the button of the ui_error game raises it, and the call stack names the
# handler's file and line beside NOINFO; the run ends with 3.
# Usage: player_ui_error.sh <player> <game folder> <scratch folder>. Exit 77: skipped.
set -u
. "$(dirname "$0")/player_window.sh"
# The run has no time limit: the click is sent again while its error has not come; the error
# ends the run, or else it is killed.
qz_play_game "$1" "$2" "$3" "Panel: button ready" game.ngp -P -r gl2 -m none -time_live 0
# The button spans 300..500 across and 250..350 down of the 800 x 600 window.
qz_click_to_end 400 300
cat log.txt
fail=0
[ "$code" -eq 3 ] || { echo "exit code $code, expected 3"; fail=1; }
grep -qxF "[|]   1: NOINFO panel.nut(9)" log.txt || { echo "missing the handler's call-stack line"; fail=1; }
grep -qxF "[!] Killing VM with reason 'the index 'nothing' does not exist'." log.txt || { echo "missing the kill line"; fail=1; }
exit "$fail"
