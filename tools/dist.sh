#!/usr/bin/env bash
# Builds the release libraries (Linux x86-64, Windows x86-64 and 32-bit x86) and gathers them into
# dist/ in the folder structure each format's hosts expect, each with the licence of the font the
# editor embeds. Copy a folder of dist/ into a folder the host scans (README: "Installing").
# The libraries ship without debug sections; those go to separate debug files in a folder beside the
# layout (<output folder>-debug, same structure, each library's name plus ".debug"), which each
# library names in its debug link, so that a debugger given that folder finds them.
# Usage: tools/dist.sh [output folder, default dist]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-dist}
# "mydist/" names the folder "mydist": its debug folder is a sibling, "mydist-debug".
while [[ $out == */ && $out != / ]]; do out=${out%/}; done
[ "$out" != / ] || { echo "dist: refusing / as the output folder" >&2; exit 1; }
debug_out=$out-debug

source tools/env.sh
source tools/release_files.sh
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

licence=$font_licence
rm -rf "$out" "$debug_out"

linux=$out/linux-x86_64
ship_lv2_bundle build/native/lv2/Zarn.lv2                     "$linux/Zarn.lv2"
copy build/native/vst3/Zarn.vst3/Contents/x86_64-linux/Zarn.so "$linux/Zarn.vst3/Contents/x86_64-linux"
copy "$licence"                                               "$linux/Zarn.vst3/Contents/Resources"
copy build/native/vst2/Zarn.so                                "$linux/vst"
copy "$licence"                                               "$linux/vst"

windows=$out/windows
ship_lv2_bundle build/mingw64/lv2/Zarn.lv2                       "$windows/Zarn.lv2"
copy build/mingw64/vst3/Zarn.vst3/Contents/x86_64-win/Zarn.vst3  "$windows/Zarn.vst3/Contents/x86_64-win"
copy build/mingw32/vst3/Zarn.vst3/Contents/x86-win/Zarn.vst3     "$windows/Zarn.vst3/Contents/x86-win"
copy "$licence"                                                  "$windows/Zarn.vst3/Contents/Resources"
copy build/mingw64/aax/Zarn.aaxplugin                            "$windows/Zarn.aaxplugin/Contents/x64"
copy "$licence"                                                  "$windows/Zarn.aaxplugin/Contents/Resources"
copy build/mingw64/vst2/Zarn.dll                                 "$windows/vst2-x86_64"
copy "$licence"                                                  "$windows/vst2-x86_64"
copy build/mingw32/vst2/Zarn.dll                                 "$windows/vst2-x86"
copy "$licence"                                                  "$windows/vst2-x86"

while IFS= read -r library; do
  split_debug "$library" "$debug_out/${library#"$out"/}.debug"
done < <(find "$out" -type f \( -name '*.so' -o -name '*.dll' -o -name '*.vst3' -o -name '*.aaxplugin' \))

echo "=== $out:"
(cd "$out" && find . -type f | sort)
if [ -d "$debug_out" ]; then
  echo "=== $debug_out (debug files, not shipped):"
  (cd "$debug_out" && find . -type f | sort)
fi
