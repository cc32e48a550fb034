#!/usr/bin/env bash
# Sets up the machine (tools/setup.sh) and runs the test steps in order, stopping at the first that
# fails. Usage: tools/test.sh [step...]; tools/test.sh --help lists the steps.
set -euo pipefail
cd "$(dirname "$0")/.."

steps_all=(native release asan tsan mingw64 mingw32 dist fuzz)
usage() {
  cat <<'USAGE'
Usage: tools/test.sh [step...]    (no step: all eight, in this order; -h, --help: this text)

First installs every package the tests need (tools/setup.sh: Debian packages, sudo when not root),
then runs the steps named, stopping at the first that fails. Each builds what it tests, in
build/<step>, and needs, beyond those packages:
  native   Linux build and all its tests, real hosts too, then the unit suites shuffled (seed printed)
  release  plain release configure and build, as packagers type it (no tests); nothing more
  asan     the tests under AddressSanitizer and UndefinedBehaviorSanitizer; nothing more
  tsan     the suites that run real threads (labels core|client|gui|threads) under ThreadSanitizer
  mingw64  Windows x86-64 build (mingw-w64), its tests under wine
  mingw32  32-bit Windows build, its export tables checked (not run: this wine is 64-bit only)
  dist     the release layout in build/dist (tools/dist.sh); the native, mingw64 and mingw32 builds
  fuzz     the parsers' libFuzzer targets, 30 s each (tools/fuzz.sh); clang
Tests that open a window run under xvfb-run. One test of a built tree: ctest --preset native -R NAME.
USAGE
}

for step in "$@"; do
  case $step in
    -h | --help) usage; exit 0 ;;
    native | release | asan | tsan | mingw64 | mingw32 | dist | fuzz) ;;
    *)
      echo "tools/test.sh: no step named '$step'; the steps are: ${steps_all[*]} (tools/test.sh --help)" >&2
      exit 2
      ;;
  esac
done
steps=("$@")
((${#steps[@]})) || steps=("${steps_all[@]}")

tools/setup.sh
source tools/env.sh
jobs=$(nproc)
# xvfb-run's own screen, and no server reset when the last client leaves: a test that connects
# just as the previous one closed would otherwise find the server resetting and get no display.
xvfb_server="-screen 0 1280x1024x24 -noreset"
# Tests of step $1 in the display of their own, and none found is an error (a build that lost its
# tests). ctest names a skipped test but says why only under -V: each skipped one's reason follows.
run_tests() { # step ctest-arguments...
  local report=$PWD/build/$1/Testing/junit.xml status=0
  rm -f "$report"
  xvfb-run -a -s "$xvfb_server" ctest --no-tests=error --output-junit "$report" --preset "$@" || status=$?
  [ ! -f "$report" ] || tell_skips "$report"
  return "$status"
}

# Prints "skipped NAME: REASON" for each test a ctest JUnit report marks skipped, its reason being
# the lines of its output that start "SKIP:" (else its last line, else ctest's own word for it).
tell_skips() { # report
  awk '
    function text(s) {
      gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
      gsub(/&amp;/, "\\&", s)
      return s
    }
    /<testcase / { match($0, /name="[^"]*"/); name = text(substr($0, RSTART + 6, RLENGTH - 7)); skipped = 0
                   why = last = ""; inside = 0 }
    /<skipped / { skipped = 1; match($0, /message="[^"]*"/); word = text(substr($0, RSTART + 9, RLENGTH - 10)) }
    /<system-out>/ { inside = 1; sub(/.*<system-out>/, "") }
    inside {
      line = $0; if (sub(/<\/system-out>.*/, "", line)) inside = 0
      line = text(line)
      if (line ~ /^SKIP:/) why = why (why == "" ? "" : "; ") substr(line, 6)
      if (line != "") last = line
    }
    /<\/testcase>/ && skipped {
      sub(/^ +/, "", why)
      printf "skipped %s: %s\n", name, why != "" ? why : last != "" ? last : word
    }
  ' "$1"
}

run_step() {
  local step=$1
  if [ "$step" = dist ]; then
    tools/dist.sh build/dist # the release layout, gathered from the builds above
    return
  fi
  if [ "$step" = release ]; then
    echo "=== release: plain configure and build"
    cmake -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
    cmake --build build/release -j "$jobs"
    return
  fi
  if [ "$step" = fuzz ]; then
    tools/fuzz.sh # libFuzzer on the parsers of outside data, a bounded time each (clang build)
    return
  fi
  echo "=== $step: configure and build"
  cmake --preset "$step" >/dev/null
  local targets=()
  # The suites labelled core, client, gui and threads, and the libraries they load.
  [ "$step" = tsan ] && targets=(--target core_tests client_tests gui_tests window_tests vst3_thread_tests
    vst2_thread_tests lv2_thread_tests deliverables_thread_tests deliverables_cancellation_tests)
  cmake --build --preset "$step" -j "$jobs" "${targets[@]}"
  if [ "$step" = mingw32 ]; then
    # This machine runs 64-bit Windows programs only: the 32-bit libraries' export tables are checked.
    echo "=== $step: export tables"
    ctest --preset "$step" --no-tests=error -L exports
    return
  fi
  echo "=== $step: tests"
  local parallel=$jobs
  [ "$step" = mingw64 ] && parallel=2 # wine is slow to start many prefixes at once
  local only=()
  [ "$step" = tsan ] && only=(-L "core|client|gui|threads" -LE host) # the suites that run real threads
  run_tests "$step" -j "$parallel" "${only[@]}"
  if [ "$step" = native ]; then
    # Suites must not depend on their order: once more in a random one, told here so that a failure
    # seen only in the log can be repeated (GTEST_RANDOM_SEED from the environment is taken as is).
    local seed=${GTEST_RANDOM_SEED:-$((RANDOM % 99999 + 1))}
    # The order again is the same command, in a display of its own: the unit suites hold window tests.
    echo "=== $step: unit suites in shuffled order, seed $seed (again: GTEST_SHUFFLE=1" \
      "GTEST_RANDOM_SEED=$seed xvfb-run -a -s \"$xvfb_server\" ctest --preset $step -j $parallel -L unit)"
    GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=$seed run_tests "$step" -j "$parallel" -L unit
  fi
}

for step in "${steps[@]}"; do
  run_step "$step"
done
echo "=== all tests passed: ${steps[*]}"
