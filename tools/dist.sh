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
rm -rf "$out" "$debug_out"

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

# The binary tools that read each library: ELF (Linux) or PE (Windows, by its machine).
binutils_for() {
  case $(file -b "$1") in
    ELF*) echo "" ;;
    PE32+*) echo x86_64-w64-mingw32- ;;
    PE32*) echo i686-w64-mingw32- ;;
    *) echo "dist: $1 is not a library this script knows" >&2; exit 1 ;;
  esac
}
has_debug_sections() { # the section table read whole first: grep -q would cut objdump off under pipefail
  local sections
  sections=$("${1}objdump" -h "$2")
  grep -q ' \.z\?debug' <<< "$sections"
}
# What a host finds in a library: the dynamic symbols it defines (ELF) or its export table (PE).
exported_names() {
  if [ -z "$1" ]; then
    nm -D --defined-only "$2" | awk '{ print $NF }' | sort
  else
    "${1}objdump" -p "$2" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sort
  fi
}
# Moves a library's debug sections into <debug_out>/<same path>.debug and links that file by name;
# the library must still offer its hosts exactly what it did.
split_debug() {
  local library=$1 tools debug before
  tools=$(binutils_for "$library")
  debug=$debug_out/${library#"$out"/}.debug
  before=$(exported_names "$tools" "$library")
  if has_debug_sections "$tools" "$library"; then
    mkdir -p "$(dirname "$debug")"
    "${tools}objcopy" --only-keep-debug "$library" "$debug"
    "${tools}objcopy" --strip-debug --strip-unneeded "$library"
    "${tools}objcopy" --add-gnu-debuglink="$debug" "$library" # records the file's name and checksum
  fi
  ! has_debug_sections "$tools" "$library" || { echo "dist: $library still has debug sections" >&2; exit 1; }
  [ -n "$before" ] && [ "$before" = "$(exported_names "$tools" "$library")" ] ||
    { echo "dist: $library lost exports when stripped" >&2; exit 1; }
}
while IFS= read -r library; do split_debug "$library"; done < <(find "$out" -type f \( -name '*.so' -o -name '*.dll' -o -name '*.vst3' -o -name '*.aaxplugin' \))

echo "=== $out:"
(cd "$out" && find . -type f | sort)
if [ -d "$debug_out" ]; then
  echo "=== $debug_out (debug files, not shipped):"
  (cd "$debug_out" && find . -type f | sort)
fi
