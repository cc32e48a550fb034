#!/usr/bin/env bash
# Sets up the machine and runs every test: native, under ASan+UBSan, and the Windows x86-64 build
# under wine; the 32-bit Windows build is compiled. Usage: tools/test.sh [preset...]
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
export CCACHE_DIR=${CCACHE_DIR:-$PWD/.cache/ccache}
jobs=$(nproc)

presets=("$@")
((${#presets[@]})) || presets=(native asan mingw64 mingw32)

run_preset() {
  local preset=$1
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  if [ "$preset" = mingw32 ]; then
    return # compiled only: this machine runs 64-bit Windows programs
  fi
  echo "=== $preset: tests"
  local parallel=$jobs
  [ "$preset" = mingw64 ] && parallel=2 # wine is slow to start many prefixes at once
  xvfb-run -a ctest --preset "$preset" -j "$parallel"
}

for preset in "${presets[@]}"; do
  run_preset "$preset"
done
echo "=== all tests passed: ${presets[*]}"
