#!/usr/bin/env bash
# Installs what is missing, builds the player and the packing tool (the normal build in build/,
# reused when present) and plays the demo game in a window for a few seconds. Arguments are
# passed on to the player after the demo's own, so a later option overrides (e.g. ./play.sh
# -time_live 0);
# "-m <id>" chooses the mixer (without it OpenAL, falling back to "soft", then "none").
# Without a display, a virtual X server serves the run.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

./tools/install-deps.sh

gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# A build folder made by another generator is reused as it is.
if [ -f build/CMakeCache.txt ]; then gen=(); fi
cmake -S . -B build "${gen[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target quazel quazel-pack

. tools/display.sh
if [ -z "${DISPLAY:-}" ]; then
  if ! qz_start_display; then
    echo "play.sh: no display, and the virtual X server (Xvfb) did not start" >&2
    exit 1
  fi
  echo "play.sh: no display found; running on a virtual X server (Xvfb) at $DISPLAY"
fi

# The mixer: without "-m" the player plays through OpenAL and, when OpenAL cannot open a sound
# device, through the software mixer, and when that cannot open one either, without sound, each
# step with a line. "-m al", "-m soft", "-m file <out.wav>" or "-m none" names one: a named mixer
# that cannot open ends the run with exit code 2.
# The game's files are found from its own folder.
cd demo/crates
status=0
"$root/build/engine/player/quazel" crates.nms -r gl2 -time_live 5 "$@" || status=$?
echo "play.sh: the player exited with code $status"
exit "$status"
