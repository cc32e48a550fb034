#!/usr/bin/env bash
# Sets up the machine and runs every test: native, under ASan+UBSan, the concurrency tests (labels
# core, client, gui, threads) under ThreadSanitizer, and the Windows x86-64 build under wine; the 32-bit
# Windows build is compiled and its export tables checked; a plain release configure (what users and
# packagers type, warnings not errors) is built whole (release); the release layout is gathered (dist);
# last the parsers' fuzz targets run for a bounded time (fuzz). Usage: tools/test.sh [preset...]
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
export CCACHE_DIR=${CCACHE_DIR:-$PWD/.cache/ccache}
jobs=$(nproc)
# xvfb-run's own screen, and no server reset when the last client leaves: a test that connects
# just as the previous one closed would otherwise find the server resetting and get no display.
xvfb_server="-screen 0 1280x1024x24 -noreset"

presets=("$@")
((${#presets[@]})) || presets=(native release asan tsan mingw64 mingw32 dist fuzz)

run_preset() {
  local preset=$1
  if [ "$preset" = dist ]; then
    tools/dist.sh build/dist # the release layout, gathered from the builds above
    return
  fi
  if [ "$preset" = release ]; then
    echo "=== release: plain configure and build"
    cmake -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
    cmake --build build/release -j "$jobs"
    return
  fi
  if [ "$preset" = fuzz ]; then
    tools/fuzz.sh # libFuzzer on the parsers of outside data, a bounded time each (clang build)
    return
  fi
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  local targets=()
  [ "$preset" = tsan ] && targets=(--target core_tests client_tests gui_tests window_tests vst3_thread_tests vst2_thread_tests deliverables_thread_tests) # the suites labelled core, client, gui, threads
  cmake --build --preset "$preset" -j "$jobs" "${targets[@]}"
  if [ "$preset" = mingw32 ]; then
    # This machine runs 64-bit Windows programs only: the 32-bit libraries' export tables are checked.
    echo "=== $preset: export tables"
    ctest --preset "$preset" -L exports
    return
  fi
  echo "=== $preset: tests"
  local parallel=$jobs
  [ "$preset" = mingw64 ] && parallel=2 # wine is slow to start many prefixes at once
  local only=()
  [ "$preset" = tsan ] && only=(-L "core|client|gui|threads" -LE host) # the suites that run real threads
  xvfb-run -a -s "$xvfb_server" ctest --preset "$preset" -j "$parallel" "${only[@]}"
  if [ "$preset" = native ]; then
    # Suites must not depend on their order: once more in a random one (the seed is in the log).
    echo "=== $preset: unit suites in shuffled order"
    GTEST_SHUFFLE=1 xvfb-run -a -s "$xvfb_server" ctest --preset "$preset" -j "$parallel" -L unit
  fi
}

for preset in "${presets[@]}"; do
  run_preset "$preset"
done
echo "=== all tests passed: ${presets[*]}"
