#!/usr/bin/env bash
# Times Zarn ("Default" and the heaviest setting) beside two multiband compressors from Debian
# (lsp-plugins-lv2, calf-plugins) in one LV2 host run: the same 20 s of pink noise plus a sine,
# 48 kHz stereo, 512-frame blocks, pinned to one core. Prints each plug-in's real-time factor
# (median of the passes) and Zarn's ratio to each peer.
#   bench/peer_benchmark.sh [preset] [runs] [core]     (defaults: native 7 2)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-native}
runs=${2:-7}
core=${3:-2}
build=build/$preset

cmake --build "$build" --target lv2_timing_host zarn_lv2 zarn_lv2_bundle >/dev/null
zarn='https://pelmar.example/zarn/40733531#stereo'
# Heaviest: Selectivity 5 (p3 = 1), Vintage on (p127 = 1); Stage and Even are 6 by default.
table=$(LV2_PATH="$PWD/$build/lv2:/usr/lib/lv2" taskset -c "$core" "$build/bench/lv2_timing_host" \
  --seconds 20 --rate 48000 --block 512 --runs "$runs" \
  "zarn-default=$zarn" \
  "zarn-heavy=$zarn,p3=1,p127=1" \
  "lsp-mb-compressor=http://lsp-plug.in/plugins/lv2/mb_compressor_stereo" \
  "calf-mb-compressor=http://calf.sourceforge.net/plugins/MultibandCompressor")
echo "$table"
echo
echo "$table" | awk 'NR > 1 { x[$1] = $2 }
  END {
    printf "%-14s %18s %19s\n", "ratio", "to lsp-mb-compressor", "to calf-mb-compressor"
    for (z in x) if (z ~ /^zarn/)
      printf "%-14s %18.2f %19.2f\n", z, x[z] / x["lsp-mb-compressor"], x[z] / x["calf-mb-compressor"]
  }'
