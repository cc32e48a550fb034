#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang under ASan+UBSan and runs each for a bounded
# time on its seed corpus. Fails on any crash, sanitizer report or parser invariant broken.
# Usage: tools/fuzz.sh [seconds per target, default 30]
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/env.sh

seconds=${1:-${FUZZ_SECONDS:-30}}
build=build/fuzz
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all"
flags="-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link $sanitizers"
targets=(state_chunk_fuzz fxb_fuzz image_decoding_fuzz)

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" -DZARN_FUZZ=ON -DZARN_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

for target in "${targets[@]}"; do
  seeds=tests/fuzz/corpus/${target%_fuzz}
  found=$build/corpus/$target # new inputs go here; the committed seeds stay untouched
  mkdir -p "$found" "$build/artifacts"
  echo "=== fuzz: $target for ${seconds}s"
  log=$build/$target.log
  if ! "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" "$found" "$seeds" >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "=== fuzz: $target failed; the input is in $build/artifacts/"
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$log" || true
done
echo "=== fuzz: no crash in ${targets[*]}"
