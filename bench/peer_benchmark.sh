#!/usr/bin/env bash
# Times Zarn ("Default" and the heaviest setting) beside two multiband compressors from Debian
# (lsp-plugins-lv2, calf-plugins) in LV2 host runs: the same 20 s of pink noise plus a sine,
# 48 kHz stereo, 512- and 64-frame blocks, pinned to one core, the passes alternating between the
# plug-ins of a run. Each peer runs twice: as it loads (LSP runs 4 of its 8 bands, Calf bypasses
# its 4 band compressors) and as a user sets it up for this job (LSP with all 8 bands enabled, Calf
# with every band compressor active). Zarn runs in every kernel build this processor has
# (ZARN_KERNELS), one run per build with the peers in it, so that each build's ratios come from
# passes side by side (a disturbed run then moves Zarn and the peers alike). Prints each plug-in's
# real-time factor (median of the passes) and, per build, Zarn's ratios to that run's peers (each
# the median over the rounds of the ratio of two passes from the same round) beside the aims: with AVX2 or AVX-512, Default at least 1.5 and the heaviest at least 1.0 times the
# active Calf; with SSE2 the heaviest ahead of LSP with 8 bands (and no slower than before, which
# needs an earlier run to compare with).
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

cmake --build "$build" --target lv2_timing_host zarn_lv2 zarn_lv2_bundle zarn_kernel_builds >/dev/null
mapfile -t kernels < <(ZARN_KERNELS='' "$build/bench/zarn_kernel_builds")
automatic=${kernels[-1]}
zarn='https://pelmar.example/zarn/40733531#stereo'
lsp='http://lsp-plug.in/plugins/lv2/mb_compressor_stereo'
calf='http://calf.sourceforge.net/plugins/MultibandCompressor'
# Heaviest: Selectivity 5 (p3 = 1), Vintage on (p127 = 1); Stage and Even are 6 by default.
# LSP: bands 2..8 are switched on by cbe_1 .. cbe_7; Calf: bypass0 .. bypass3 off.
peerPlugins=("lsp-8-bands=$lsp,cbe_1=1,cbe_2=1,cbe_3=1,cbe_4=1,cbe_5=1,cbe_6=1,cbe_7=1"
            "calf-4-active=$calf,bypass0=0,bypass1=0,bypass2=0,bypass3=0"
            "lsp-as-loaded=$lsp"
            "calf-as-loaded=$calf")
# One run of the timing host with Zarn in kernel build $1 beside the peers: prints its table and
# adds its ratio rows ("build zarn-setting peer ratio") to $rows.
timed() {
  local kernels=$1 block=$2
  shift 2
  local table
  table=$(ZARN_KERNELS="$kernels" LV2_PATH="$PWD/$build/lv2:/usr/lib/lv2" taskset -c "$core" \
    "$build/bench/lv2_timing_host" --seconds 20 --rate 48000 --block "$block" --runs "$runs" --ratios 2 \
    "zarn-default=$zarn" "zarn-heavy=$zarn,p3=1,p127=1" "$@")
  echo "Zarn's $kernels build:"
  echo "$table" | grep -v '^ratio '
  rows+=$(echo "$table" | awk -v kernels="$kernels" '$1 == "ratio" { print kernels, $2, $3, $4 }')
  rows+=$'\n'
}
for block in 512 64; do
  echo "=== $block-frame blocks (Zarn's builds: ${kernels[*]}; by itself it picks $automatic)"
  rows=""
  for k in "${kernels[@]}"; do
    timed "$k" "$block" "${peerPlugins[@]}"
  done
  echo
  printf '%s' "$rows" | awk -v builds="${kernels[*]}" '
    { ratio[$1 " " $2 " " $3] = $4 }
    END {
      n = split(builds, order, " ")
      printf "%-7s %-12s %9s %14s %14s %15s  %s\n", "build", "setting", "to lsp-8", "to calf-active",
             "to lsp-loaded", "to calf-loaded", "aim"
      split("lsp-8-bands calf-4-active lsp-as-loaded calf-as-loaded", names, " ")
      for (i = 1; i <= n; ++i)
        for (s = 1; s <= 2; ++s) {
          k = order[i]; setting = s == 1 ? "zarn-default" : "zarn-heavy"
          for (j in names) to[names[j]] = ratio[k " " setting " " names[j]]
          aim = "-"
          if (k == "avx2" || k == "avx512") {
            want = s == 1 ? 1.5 : 1.0
            aim = sprintf("%.1f x calf-active: %s", want, to["calf-4-active"] >= want ? "met" : "missed")
          } else if (k == "sse2" && s == 1) {
            aim = "no slower than before"
          } else if (k == "sse2") {
            aim = sprintf("ahead of lsp-8: %s", to["lsp-8-bands"] >= 1 ? "met" : "missed")
          }
          printf "%-7s %-12s %9.2f %14.2f %14.2f %15.2f  %s\n", k, substr(setting, 6), to["lsp-8-bands"],
                 to["calf-4-active"], to["lsp-as-loaded"], to["calf-as-loaded"], aim
        }
    }'
  echo
done
