#!/usr/bin/env bash
# Builds the release libraries (Linux x86-64, Windows x86-64 and 32-bit x86) and gathers them into
# dist/ in the folder structure each format's hosts expect, each with the licence of the font the
# editor embeds. Copy a folder of dist/ into a folder the host scans (README: "Installing").
# Usage: tools/dist.sh [output folder, default dist]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-dist}

export CCACHE_DIR=${CCACHE_DIR:-$PWD/.cache/ccache}
jobs=$(nproc)
build() { # preset, then the deliverables' targets
  local preset=$1
  shift
  echo "=== $preset: $*"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" --target "$@"
}
build native zarn_lv2_bundle zarn_vst2 zarn_vst3
build mingw64 zarn_lv2_bundle zarn_vst2 zarn_vst3 zarn_aax
build mingw32 zarn_vst2 zarn_vst3

licence=assets/fonts/DejaVuSans-LICENSE.txt # travels with every copy of the font
copy() { mkdir -p "$2" && cp "$1" "$2/"; } # copy <file> <folder>
rm -rf "$out"

linux=$out/linux-x86_64
copy build/native/lv2/Zarn.lv2/Zarn.so                        "$linux/Zarn.lv2"
copy build/native/lv2/Zarn.lv2/manifest.ttl                   "$linux/Zarn.lv2"
copy "$licence"                                               "$linux/Zarn.lv2"
copy build/native/vst3/Zarn.vst3/Contents/x86_64-linux/Zarn.so "$linux/Zarn.vst3/Contents/x86_64-linux"
copy "$licence"                                               "$linux/Zarn.vst3/Contents/Resources"
copy build/native/vst2/Zarn.so                                "$linux/vst"
copy "$licence"                                               "$linux/vst"

windows=$out/windows
copy build/mingw64/lv2/Zarn.lv2/Zarn.dll                         "$windows/Zarn.lv2"
copy build/mingw64/lv2/Zarn.lv2/manifest.ttl                     "$windows/Zarn.lv2"
copy "$licence"                                                  "$windows/Zarn.lv2"
copy build/mingw64/vst3/Zarn.vst3/Contents/x86_64-win/Zarn.vst3  "$windows/Zarn.vst3/Contents/x86_64-win"
copy build/mingw32/vst3/Zarn.vst3/Contents/x86-win/Zarn.vst3     "$windows/Zarn.vst3/Contents/x86-win"
copy "$licence"                                                  "$windows/Zarn.vst3/Contents/Resources"
copy build/mingw64/aax/Zarn.aaxplugin                            "$windows/Zarn.aaxplugin/Contents/x64"
copy "$licence"                                                  "$windows/Zarn.aaxplugin/Contents/Resources"
copy build/mingw64/vst2/Zarn.dll                                 "$windows/vst2-x86_64"
copy "$licence"                                                  "$windows/vst2-x86_64"
copy build/mingw32/vst2/Zarn.dll                                 "$windows/vst2-x86"
copy "$licence"                                                  "$windows/vst2-x86"

echo "=== $out:"
(cd "$out" && find . -type f | sort)
