#!/usr/bin/env bash
# The stereo plug-in in a real LV2 host (lv2file) at block sizes from 1 frame to far beyond the
# plug-in's chunk: the output is the same whatever the host's blocks, down to rounding (below
# -120 dBFS; a sample that is not finite fails the comparison too). Usage: lv2file_block_sizes.sh BUILD_DIR (ZARN_HOST_PRELOAD
# as in the other host checks).
set -euo pipefail

build=$(cd "$1" && pwd)
export LV2_PATH=$build/lv2
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/hosts/host_tools.sh"
uri=$(plugin_uri stereo)

# Uniform noise of RMS 0.1, stereo, 48 kHz, 1.5 s.
sox -R -n -r 48000 -c 2 -b 32 -e floating-point "$work/noise.wav" synth 1.5 whitenoise vol 0.17320508
render() { # blocksize
  host lv2file -b "$1" -i "$work/noise.wav" -o "$work/out_$1.wav" "$uri" > "$work/lv2file.log" 2>&1 ||
    { cat "$work/lv2file.log"; fail "lv2file -b $1"; }
}
render 512
for size in 1 37 4096 65536; do
  render "$size"
  stats=$(sox -m -v 1 "$work/out_512.wav" -v -1 "$work/out_$size.wav" -n stats 2>&1)
  difference=$(awk '/^Pk lev dB/ {print $4}' <<< "$stats")
  echo "blocks of $size: largest difference from blocks of 512: $difference dBFS"
  awk -v d="$difference" 'BEGIN {exit !(d == "-inf" || d + 0 < -120)}' || fail "blocks of $size sound different"
done
echo "lv2file: the same output at every block size"
