#!/usr/bin/env bash
# The main job: installs what it needs (tools/setup.sh run), builds the LV2 bundle, installs it into
# the user's LV2 folder as it ships (the library without its debug sections, the manifest and the
# font's licence: what dist/ holds) and runs the project's demo music through the stereo plug-in in
# a real LV2 host (lv2file), printing the input and output levels and the latency the plug-in
# reports. Run again with nothing changed, it repeats only the processing.
set -euo pipefail

usage() {
  cat <<'USAGE'
Usage: tools/run.sh    (no arguments; -h, --help: this text)

Installs the Debian packages it needs (tools/setup.sh run; sudo when not root), builds the LV2
bundle in build/native, installs it as it ships into ~/.lv2/Zarn.lv2 (or $LV2_USER_DIR/Zarn.lv2;
a relative LV2_USER_DIR is taken from the current folder), and runs the demo music through the
stereo plug-in in lv2file, printing the levels, the delay of an impulse and the reported latency.
USAGE
}
case ${1:-} in
  "") ;;
  -h | --help) usage; exit 0 ;;
  *) echo "tools/run.sh: takes no argument '$1' (tools/run.sh --help)" >&2; exit 2 ;;
esac
# The install folder, resolved against the caller's folder before the script moves to the checkout.
lv2_dir=${LV2_USER_DIR:-$HOME/.lv2}
[[ $lv2_dir == /* ]] || lv2_dir=$PWD/$lv2_dir

cd "$(dirname "$0")/.."
source tools/env.sh
source tools/release_files.sh

tools/setup.sh run
build=build/native
# Configured once; the build itself reruns CMake when a CMakeLists.txt changes, not the presets.
if [ ! -f "$build/build.ninja" ] || [ CMakePresets.json -nt "$build/CMakeCache.txt" ]; then
  cmake --preset native >/dev/null
fi
# Only what this job runs: the LV2 bundle and the demo tools (tools/test.sh builds the tests).
cmake --build --preset native -j "$(nproc)" --target zarn_lv2_bundle zarn_demo_audio zarn_wav_report

# The bundle as it ships, made again only when the build changed it; its debug information stays
# in the build tree (ship-debug/), named by the library's debug link.
shipped=$build/ship/Zarn.lv2
if [ ! -f "$shipped/Zarn.so" ] || [ "$build/lv2/Zarn.lv2/Zarn.so" -nt "$shipped/Zarn.so" ] ||
   [ "$build/lv2/Zarn.lv2/manifest.ttl" -nt "$shipped/manifest.ttl" ] || [ "$font_licence" -nt "$shipped" ]; then
  rm -rf "$shipped" "$build/ship-debug/Zarn.lv2"
  ship_lv2_bundle "$build/lv2/Zarn.lv2" "$shipped"
  split_debug "$shipped/Zarn.so" "$build/ship-debug/Zarn.lv2/Zarn.so.debug"
fi

# Install: the bundle goes to ~/.lv2 (or $LV2_USER_DIR), replacing an older copy of itself.
mkdir -p "$lv2_dir"
rm -rf "$lv2_dir/Zarn.lv2"
cp -r "$shipped" "$lv2_dir/"
echo "Installed: $lv2_dir/Zarn.lv2 ($(cd "$lv2_dir/Zarn.lv2" && ls | tr '\n' ' ')$(du -sh "$lv2_dir/Zarn.lv2" | cut -f1))"

# Process: hosts see only the installed bundle, so the result doesn't depend on other plug-ins.
export LV2_PATH=$lv2_dir
uri=$(lv2ls | grep -m1 '/zarn/[0-9A-F]*#stereo$')
demo=$build/demo
mkdir -p "$demo"
# The input files depend only on the generator: made again only when it was rebuilt.
make_input() { # make_input <file> <generator arguments...>
  local file=$1
  shift
  [ -f "$file" ] && [ "$file" -nt "$build/tools/zarn_demo_audio" ] || "$build/tools/zarn_demo_audio" "$file" "$@"
}
make_input "$demo/demo-in.wav" --channels 2 --seconds 8
lv2file -i "$demo/demo-in.wav" -o "$demo/demo-out.wav" "$uri" > "$demo/lv2file.log" 2>&1 ||
  { cat "$demo/lv2file.log"; exit 1; }
echo "Processed with lv2file through $uri:"
"$build/tools/zarn_wav_report" "$demo/demo-in.wav" "$demo/demo-out.wav" | grep -v '^delay'
# The delay as a user checks it: an impulse through the plug-in (after its 1/3 s fade-in), where
# the response peaks; it sits beside the latency the plug-in reports.
make_input "$demo/impulse-in.wav" --channels 2 --seconds 2 --impulse-at 1
lv2file -i "$demo/impulse-in.wav" -o "$demo/impulse-out.wav" "$uri" > "$demo/lv2file-impulse.log" 2>&1 ||
  { cat "$demo/lv2file-impulse.log"; exit 1; }
"$build/tools/zarn_wav_report" "$demo/impulse-in.wav" "$demo/impulse-out.wav" --impulse | grep '^delay'

# The reported latency, read back from jalv on a dummy JACK server: a few seconds on a busy machine,
# so kept with the checksum of the bundle it was read from and read again only for another bundle.
bundle_sum=$(cat "$lv2_dir/Zarn.lv2/Zarn.so" "$lv2_dir/Zarn.lv2/manifest.ttl" tools/lv2_reported_latency.sh |
  sha256sum | cut -d' ' -f1)
kept=$demo/reported-latency-48000
latency=
[ -f "$kept" ] && read -r kept_sum kept_latency < "$kept" && [ "$kept_sum" = "$bundle_sum" ] && latency=$kept_latency
if [ -n "$latency" ]; then
  how="read back from jalv earlier for this same bundle"
else
  latency=$(tools/lv2_reported_latency.sh "$uri" 48000)
  echo "$bundle_sum $latency" > "$kept"
  how="read back from jalv"
fi
echo "latency reported by the plug-in: $latency frames ($(( latency * 1000 / 48000 )) ms at 48 kHz, $how)"
