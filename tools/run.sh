#!/usr/bin/env bash
# The main job: sets up the machine, builds the plug-ins, installs the LV2 bundle into the user's
# LV2 folder and runs the project's demo music through the stereo plug-in in a real LV2 host
# (lv2file), printing the input and output levels and the latency the plug-in reports.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
export CCACHE_DIR=${CCACHE_DIR:-$PWD/.cache/ccache}
cmake --preset native >/dev/null
# Only what this job runs: the LV2 bundle and the demo tools (tools/test.sh builds the tests).
cmake --build --preset native -j "$(nproc)" --target zarn_lv2_bundle zarn_demo_audio zarn_wav_report
build=build/native

# Install: the bundle goes to ~/.lv2 (or $LV2_USER_DIR), replacing an older copy of itself.
lv2_dir=${LV2_USER_DIR:-$HOME/.lv2}
mkdir -p "$lv2_dir"
rm -rf "$lv2_dir/Zarn.lv2"
cp -r "$build/lv2/Zarn.lv2" "$lv2_dir/"
echo "Installed: $lv2_dir/Zarn.lv2"

# Process: hosts see only the installed bundle, so the result doesn't depend on other plug-ins.
export LV2_PATH=$lv2_dir
uri=$(lv2ls | grep -m1 '/zarn/[0-9A-F]*#stereo$')
demo=$build/demo
mkdir -p "$demo"
"$build/tools/zarn_demo_audio" "$demo/demo-in.wav" --channels 2 --seconds 8
lv2file -i "$demo/demo-in.wav" -o "$demo/demo-out.wav" "$uri" > "$demo/lv2file.log" 2>&1 ||
  { cat "$demo/lv2file.log"; exit 1; }
echo "Processed with lv2file through $uri:"
"$build/tools/zarn_wav_report" "$demo/demo-in.wav" "$demo/demo-out.wav" | grep -v '^delay'
# The delay as a user checks it: an impulse through the plug-in (after its 1/3 s fade-in), where
# the response peaks; it sits beside the latency the plug-in reports.
"$build/tools/zarn_demo_audio" "$demo/impulse-in.wav" --channels 2 --seconds 2 --impulse-at 1
lv2file -i "$demo/impulse-in.wav" -o "$demo/impulse-out.wav" "$uri" > "$demo/lv2file-impulse.log" 2>&1 ||
  { cat "$demo/lv2file-impulse.log"; exit 1; }
"$build/tools/zarn_wav_report" "$demo/impulse-in.wav" "$demo/impulse-out.wav" --impulse | grep '^delay'
latency=$(tools/lv2_reported_latency.sh "$uri" 48000)
echo "latency reported by the plug-in: $latency frames ($(( latency * 1000 / 48000 )) ms at 48 kHz)"
