#!/usr/bin/env bash
# Times Zarn ("Default" and the heaviest setting) beside two multiband compressors from Debian
# (lsp-plugins-lv2, calf-plugins) in one LV2 host run per block size: the same 20 s of pink noise
# plus a sine, 48 kHz stereo, 512- and 64-frame blocks, pinned to one core, the passes alternating
# between the plug-ins. Each peer runs twice: as it loads (LSP runs 4 of its 8 bands, Calf bypasses
# its 4 band compressors) and as a user sets it up for this job (LSP with all 8 bands enabled, Calf
# with every band compressor active). Prints each plug-in's real-time factor (median of the
# passes) and Zarn's ratios to each peer, beside the aims against the active Calf.
#   bench/peer_benchmark.sh [preset] [runs] [core]     (defaults: native 7 7)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-native}
runs=${2:-7}
core=${3:-7}
build=build/$preset

# The peers are Debian's packages, installed like the rest of the machine's tools.
peers=(lsp-plugins-lv2 calf-plugins)
missing=()
for p in "${peers[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake --build "$build" --target lv2_timing_host zarn_lv2 zarn_lv2_bundle >/dev/null
zarn='https://pelmar.example/zarn/40733531#stereo'
lsp='http://lsp-plug.in/plugins/lv2/mb_compressor_stereo'
calf='http://calf.sourceforge.net/plugins/MultibandCompressor'
# Heaviest: Selectivity 5 (p3 = 1), Vintage on (p127 = 1); Stage and Even are 6 by default.
# LSP: bands 2..8 are switched on by cbe_1 .. cbe_7; Calf: bypass0 .. bypass3 off.
for block in 512 64; do
  echo "=== $block-frame blocks"
  table=$(LV2_PATH="$PWD/$build/lv2:/usr/lib/lv2" taskset -c "$core" "$build/bench/lv2_timing_host" \
    --seconds 20 --rate 48000 --block "$block" --runs "$runs" \
    "zarn-default=$zarn" \
    "zarn-heavy=$zarn,p3=1,p127=1" \
    "lsp-8-bands=$lsp,cbe_1=1,cbe_2=1,cbe_3=1,cbe_4=1,cbe_5=1,cbe_6=1,cbe_7=1" \
    "calf-4-active=$calf,bypass0=0,bypass1=0,bypass2=0,bypass3=0" \
    "lsp-as-loaded=$lsp" \
    "calf-as-loaded=$calf")
  echo "$table"
  echo
  echo "$table" | awk -v block="$block" 'NR > 1 { x[$1] = $2 }
    END {
      aim["zarn-default"] = 1.5; aim["zarn-heavy"] = 1.0
      printf "%-14s %12s %14s %14s %15s %22s\n", "ratio", "to lsp-8", "to calf-active", "to lsp-loaded",
             "to calf-loaded", "aim to calf-active"
      for (z in aim) {
        r = x[z] / x["calf-4-active"]
        printf "%-14s %12.2f %14.2f %14.2f %15.2f %16.1f %s\n", z, x[z] / x["lsp-8-bands"], r,
               x[z] / x["lsp-as-loaded"], x[z] / x["calf-as-loaded"], aim[z], (r >= aim[z] ? "met" : "missed")
      }
    }'
  echo
done
