#!/usr/bin/env bash
# Times Zarn ("Default" and the heaviest setting) beside two multiband compressors from Debian
# (lsp-plugins-lv2, calf-plugins) in LV2 host runs: the same 20 s of pink noise plus a sine,
# 48 kHz stereo, 512- and 64-frame blocks, pinned to one core, the passes alternating between the
# plug-ins of a run. Each peer runs twice: as it loads (LSP runs 4 of its 8 bands, Calf bypasses
# its 4 band compressors) and as a user sets it up for this job (LSP with all 8 bands enabled, Calf
# with every band compressor active). Zarn runs in every vector kernel build this processor has
# (ZARN_KERNELS), one run per build with the peers in it, so that each build's ratios come from
# passes side by side (a disturbed run then moves Zarn and the peers alike). Prints each plug-in's
# real-time factor (median of the passes) and, per build, Zarn's ratios to that run's peers (each
# the median over the rounds of the ratio of two passes from the same round). The whole comparison
# is repeated `repeats` times, as this machine's speed shifts for seconds at a time and one run can
# fall in a fast or a slow stretch; the summary gives each ratio's range over the repeats. It also
# gives the active Calf's real-time factors over the repeats, to tell the fast stretches.
#   bench/peer_benchmark.sh [preset] [passes] [core] [repeats]     (defaults: native 7 7 3)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-native}
passes=${2:-7}
core=${3:-7}
repeats=${4:-3}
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
# The vector builds only: the scalar reference would take most of the run.
mapfile -t kernels < <(printf '%s\n' "${kernels[@]}" | grep -vx scalar)
zarn='https://pelmar.example/zarn/40733531#stereo'
lsp='http://lsp-plug.in/plugins/lv2/mb_compressor_stereo'
calf='http://calf.sourceforge.net/plugins/MultibandCompressor'
# Heaviest: Selectivity 5 (p3 = 1), Vintage on (p127 = 1); Stage and Even are 6 by default.
# LSP: bands 2..8 are switched on by cbe_1 .. cbe_7; Calf: bypass0 .. bypass3 off.
peerPlugins=("lsp-8-bands=$lsp,cbe_1=1,cbe_2=1,cbe_3=1,cbe_4=1,cbe_5=1,cbe_6=1,cbe_7=1"
            "calf-4-active=$calf,bypass0=0,bypass1=0,bypass2=0,bypass3=0"
            "lsp-as-loaded=$lsp"
            "calf-as-loaded=$calf")
# One run of the timing host with Zarn in kernel build $1 at block size $2 beside the peers: prints
# its table and adds its rows to $rows ("repeat block build zarn-setting peer ratio") and the active
# Calf's real-time factor to $speeds ("repeat block build factor").
timed() {
  local kernels=$1 block=$2
  shift 2
  local table
  table=$(ZARN_KERNELS="$kernels" LV2_PATH="$PWD/$build/lv2:/usr/lib/lv2" taskset -c "$core" \
    "$build/bench/lv2_timing_host" --seconds 20 --rate 48000 --block "$block" --runs "$passes" --ratios 2 \
    "zarn-default=$zarn" "zarn-heavy=$zarn,p3=1,p127=1" "$@")
  echo "Zarn's $kernels build:"
  echo "$table" | grep -v '^ratio '
  rows+=$(echo "$table" | awk -v r="$repeat" -v b="$block" -v k="$kernels" '$1 == "ratio" { print r, b, k, $2, $3, $4 }')
  rows+=$'\n'
  speeds+=$(echo "$table" | awk -v r="$repeat" -v b="$block" -v k="$kernels" '$1 == "calf-4-active" { print r, b, k, $2 }')
  speeds+=$'\n'
}
rows=""
speeds=""
for ((repeat = 1; repeat <= repeats; ++repeat)); do
  for block in 512 64; do
    echo "=== repeat $repeat of $repeats, $block-frame blocks (Zarn's builds: ${kernels[*]}; by itself it picks $automatic)"
    for k in "${kernels[@]}"; do
      timed "$k" "$block" "${peerPlugins[@]}"
    done
    echo
  done
done
# Each ratio's range over the repeats (min-max).
printf '%s' "$rows" | awk -v builds="${kernels[*]}" -v repeats="$repeats" -v speeds="$speeds" '
  function range(key) {
    return lo[key] == hi[key] ? sprintf("%.2f", lo[key]) : sprintf("%.2f-%.2f", lo[key], hi[key])
  }
  NF == 6 {
    key = $2 " " $3 " " $4 " " $5
    if (!(key in lo) || $6 < lo[key]) lo[key] = $6
    if (!(key in hi) || $6 > hi[key]) hi[key] = $6
  }
  END {
    n = split(builds, order, " ")
    split("lsp-8-bands calf-4-active lsp-as-loaded calf-as-loaded", names, " ")
    printf "=== Zarn'"'"'s ratios over %d repeats (min-max)\n", repeats
    printf "%-7s %-9s %5s %11s %14s %14s %15s\n", "build", "setting", "block", "to lsp-8",
           "to calf-active", "to lsp-loaded", "to calf-loaded"
    for (i = 1; i <= n; ++i)
      for (s = 1; s <= 2; ++s)
        for (bl = 1; bl <= 2; ++bl) {
          k = order[i]; setting = s == 1 ? "zarn-default" : "zarn-heavy"; block = bl == 1 ? 512 : 64
          base = block " " k " " setting " "
          printf "%-7s %-9s %5d %11s %14s %14s %15s\n", k, substr(setting, 6), block, range(base names[1]),
                 range(base names[2]), range(base names[3]), range(base names[4])
        }
    m = split(speeds, line, "\n")
    for (j = 1; j <= m; ++j) {
      if (split(line[j], f, " ") != 4) continue
      key = f[2]
      if (!(key in slow) || f[4] < slow[key]) slow[key] = f[4]
      if (!(key in fast) || f[4] > fast[key]) fast[key] = f[4]
    }
    printf "calf-4-active real-time x over the runs: 512 frames %.1f-%.1f, 64 frames %.1f-%.1f\n",
           slow[512], fast[512], slow[64], fast[64]
  }'
