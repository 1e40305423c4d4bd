#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest: first the normal build,
# then the AddressSanitizer + UndefinedBehaviorSanitizer build and the stream tests under
# ThreadSanitizer (QZ_SANITIZE=0 skips both).
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh

jobs=$(nproc)
# Many tests leave the processors idle part of the time: sound played in real time, a call
# waiting on a pipe or a command against its bound, a window's frames. Twice as many tests as
# processors keep them busy: on two cores, the normal build's tests took 398 s instead of 501 s,
# and the sanitized build's 877 s instead of 983 s.
test_jobs=$((2 * jobs))
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# The OpenGL tests need a display: without one, a virtual X server serves this run.
. tools/display.sh
if [ -z "${DISPLAY:-}" ] && ! qz_start_display; then
  echo "test.sh: no display and Xvfb did not start; the OpenGL tests will skip" >&2
fi

# stage <name> <command...>: runs a step of the run and says how long it took.
stage() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}

# configure <dir> <options...>: the build folder, and the check that no file includes a header of
# a library its target does not link (the graph is CMake's).
configure() {
  local dir=$1; shift
  echo "== $dir"
  cmake -S . -B "$dir" "${gen[@]}" "${launcher[@]}" "$@" >/dev/null
  python3 tools/check-layers.py "$dir"
}
build() { local dir=$1; shift; stage "$dir build" cmake --build "$dir" -j "$jobs" "$@"; }
run_tests() { local dir=$1; shift; stage "$dir tests" ctest --test-dir "$dir" --output-on-failure -j "$test_jobs" --timeout 300 "$@"; }

# The tests write only under the build folders: the files git sees in the source tree are the
# same after the run as before it.
source_files() { git status --porcelain --untracked-files=all 2>/dev/null || true; }
source_before=$(source_files)
check_source_tree() {
  local after
  after=$(source_files)
  if [ "$after" != "$source_before" ]; then
    echo "test.sh: the run wrote into the source tree:" >&2
    diff <(echo "$source_before") <(echo "$after") >&2
    exit 1
  fi
}

# The builds treat a compiler warning as an error. Line tables are all the debug information the
# tests' reports need, and compile in less time than the full -g.
lines_only=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
sanitize=${QZ_SANITIZE:-1}
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${lines_only[@]}" -DQZ_WERROR=ON
build build
run_tests build
if [ "$sanitize" != 0 ]; then
  configure build-asan -DCMAKE_BUILD_TYPE=Debug -DQZ_SANITIZE=ON -DQZ_BENCH=OFF -DQZ_WERROR=ON
  build build-asan
  # The leak checker's stop of all threads at a program's exit could crash on the software OpenGL
  # driver's threads (1 run in 8 of a sanitized windowed player on loaded cores): its drawing
  # workers (the driver draws on the calling thread instead) and its shader cache's writer (the
  # programs are compiled afresh in each test program instead). Its scan of the libraries'
  # dynamic thread-local blocks is left out: the sanitizer guesses a block's bounds from the 16
  # bytes before it, which under its own allocator are a chunk header, and crashed scanning the
  # bounds it read (the libraries' own allocations are kept out of the report anyway).
  LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true ASAN_OPTIONS=intercept_tls_get_addr=0 run_tests build-asan
  # The decoder and raytracer threads and the mutexes under ThreadSanitizer: only the mutex,
  # stream, streamed-channel and raytracer tests.
  # -O1, as the sanitizer's makers advise: the six programs compiled in 150 s of processor time
  # rather than 180 s at -O2.
  configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DQZ_TSAN=ON -DQZ_BENCH=OFF -DQZ_WERROR=ON
  build build-tsan --target core_tests audio_streams_tests drivers_openal_tests drivers_openal_test_al_wave \
    drivers_soft_tests drivers_raytrace_tests
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_tests build-tsan \
    -R "^(MutexKinds|StreamInterface|StreamedChannels|RingBuffer|OggStream|ALStreamTest|ALWaveTest|SMixStream|SMixStreamOnTheDevice|Raytracer)\."
fi
check_source_tree
