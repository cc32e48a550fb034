# Sourced by dist.sh and run.sh: what a shipped copy of a deliverable holds, and how its debug
# information is taken out. Paths are relative to the checkout's root.

# The font the editor embeds; its licence travels with every copy.
font_licence=assets/fonts/DejaVuSans-LICENSE.txt

copy() { mkdir -p "$2" && cp "$1" "$2/"; } # copy <file> <folder>

# An LV2 bundle as shipped: its library (Zarn.so or Zarn.dll), the manifest and the font's licence.
# Usage: ship_lv2_bundle <built bundle folder> <bundle folder to make>
ship_lv2_bundle() {
  local library
  for library in "$1"/Zarn.so "$1"/Zarn.dll; do
    [ -f "$library" ] && copy "$library" "$2"
  done
  copy "$1/manifest.ttl" "$2"
  copy "$font_licence" "$2"
}

# The binary tools that read a library: ELF (Linux) or PE (Windows, by its machine).
binutils_for() {
  case $(file -b "$1") in
    ELF*) echo "" ;;
    PE32+*) echo x86_64-w64-mingw32- ;;
    PE32*) echo i686-w64-mingw32- ;;
    *) echo "$1 is not a library these tools know" >&2; return 1 ;;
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
# Moves a library's debug sections into a file of their own and links that file by name (the
# library's debug link, with its checksum); the library must still offer its hosts exactly what it did.
# Usage: split_debug <library> <debug file>
split_debug() {
  local library=$1 debug=$2 tools before
  tools=$(binutils_for "$library")
  before=$(exported_names "$tools" "$library")
  if has_debug_sections "$tools" "$library"; then
    mkdir -p "$(dirname "$debug")"
    "${tools}objcopy" --only-keep-debug "$library" "$debug"
    "${tools}objcopy" --strip-debug --strip-unneeded "$library"
    "${tools}objcopy" --add-gnu-debuglink="$debug" "$library"
  fi
  ! has_debug_sections "$tools" "$library" || { echo "$library still has debug sections" >&2; return 1; }
  [ -n "$before" ] && [ "$before" = "$(exported_names "$tools" "$library")" ] ||
    { echo "$library lost exports when stripped" >&2; return 1; }
}
