#!/usr/bin/env bash
# The stereo plug-in in a real LV2 host (lv2file): the same signal after 1 s of silence in blocks of
# 512 and after 3.5 s (the plug-in has fallen asleep) in blocks of 4096 comes out the same bit for
# bit, as a render must however long a host ran the plug-in on silence before it. Usage:
# lv2file_silence_lead.sh BUILD_DIR (ZARN_HOST_PRELOAD as in the other host checks).
set -euo pipefail

build=$(cd "$1" && pwd)
export LV2_PATH=$build/lv2
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/hosts/host_tools.sh"
uri=$(plugin_uri stereo)

# Noise of RMS 0.1, stereo, 48 kHz, 1.5 s, then 0.5 s of silence for the tail.
sox -R -n -r 48000 -c 2 -b 32 -e floating-point "$work/noise.wav" synth 1.5 whitenoise vol 0.17320508 pad 0 0.5
# Leads in whole blocks of the plug-in's 512-frame chunks: the host's blocks fall alike around the
# signal, so every build of the analysis gives the same bits.
render() { # lead-frames blocksize
  sox "$work/noise.wav" "$work/in_$1.wav" pad "$1s" 0
  host lv2file -b "$2" -i "$work/in_$1.wav" -o "$work/out_$1.wav" "$uri" > "$work/lv2file.log" 2>&1 ||
    { cat "$work/lv2file.log"; fail "lv2file after $1 frames of silence"; }
  # The output from the signal's first frame on, as raw samples.
  sox -V1 "$work/out_$1.wav" -t f32 "$work/out_$1.f32" trim "$1s"
}
render 48128 512
render 168448 4096
cmp -s "$work/out_48128.f32" "$work/out_168448.f32" || {
  stats=$(sox -m -v 1 -t f32 -r 48000 -c 2 "$work/out_48128.f32" -v -1 -t f32 -r 48000 -c 2 "$work/out_168448.f32" \
    -n stats 2>&1 || true)
  fail "the signal after 3.5 s of silence differs from the signal after 1 s: $(awk '/^Pk lev dB/ {print $4}' <<< "$stats") dBFS"
}
[ "$(stat -c %s "$work/out_48128.f32")" -gt 100000 ] || fail "too little output"
echo "lv2file: the same bits after 1 s and after 3.5 s of silence"
