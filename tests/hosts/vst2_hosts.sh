#!/usr/bin/env bash
# Runs the built VST2 library in Ardour 7, a real third-party VST2 host from Debian.
# Usage: vst2_hosts.sh CHECK BUILD_DIR
#   scanner  the library exports only VSTPluginMain; ardour-vst-scanner indexes it (Zarn by Pelmar,
#            2 in / 2 out, with its editor) into its cache
#   ardour   ardour7-lua (headless Ardour, dummy backend) plays a sine through the plug-in on a
#            track, names its 132 controls apart ("SC Band 1 Hz"), hears the plug-in's wet gain,
#            saves the session with the plug-in's chunk, reloads it and gets the state back (a
#            parameter value, and the same 552-byte chunk saved again); a session whose saved
#            control disagrees with its chunk (as one saved by an earlier version after a user
#            preset), reopened and saved again, saves the chunk's value
#   preset   ardour7-lua loads the factory preset "Master Rock" from Ardour's preset menu
#            (effSetProgram) and saves: Ardour's own controls, read back and saved in the session
#            (<Controllable name="Atk Hi"> and "Comp Rel"), hold the preset's values, and the
#            session reopened in another ardour7-lua reads them back; a value edited after the
#            preset stands; user presets (ardour_user_presets.sh) saved, Reset Plugin, loaded again,
#            alone, over Master Rock and after it, inactive and in a burst, give back every value
#   muse     MusE's plug-in scanner (muse_plugin_scan, MusE 4.1) indexes the library: name, maker,
#            ports and the version MusE shows
# Each check runs with a private HOME whose Ardour configuration shows the dummy backend and points
# the VST2 (LXVST) search path at a folder holding only the build's Zarn.so. For sanitizer builds
# ZARN_HOST_PRELOAD names the sanitizer runtime the hosts need to load the library.
set -euo pipefail

check=$1
build=$(cd "$2" && pwd)
library=$build/vst2/Zarn.so
here=$(cd "$(dirname "$0")" && pwd)
source "$here/host_tools.sh"
source "$here/ardour_user_presets.sh"

scanner=/usr/lib/ardour7/ardour-vst-scanner
if [ "$check" != muse ]; then
  for tool in "$scanner" ardour7-lua; do
    command -v "$tool" > /dev/null || fail "$tool is missing (Debian package ardour)"
  done
fi
[ -f "$library" ] || fail "no $library"

export HOME=$work/home
mkdir -p "$work/vst"
cp "$library" "$work/vst/Zarn.so"
# Ardour trusts its scanner's cache only when the cache is newer than the library, by whole
# seconds: a library copied in the same second as the scan would look unscanned.
touch -d "@$(( $(date +%s) - 3600 ))" "$work/vst/Zarn.so"
write_ardour_config use-lxvst=1 "plugin-path-lxvst=$work/vst"

# Ardour without its GUI uses only plug-ins its scanner has indexed.
scan() {
  LD_LIBRARY_PATH=/usr/lib/ardour7 host "$scanner" -f "$work/vst/Zarn.so" > "$work/scan.log" 2>&1 ||
    { cat "$work/scan.log"; fail "ardour-vst-scanner failed"; }
}

check_scanner() {
  local exports
  exports=$(nm -D --defined-only "$library" | awk '$2 == "T" || $2 == "D" || $2 == "B" {print $3}' | tr '\n' ' ')
  [ "$exports" = "VSTPluginMain " ] || fail "exports: $exports"
  scan
  local info
  info=$(cat "$HOME"/.cache/ardour7/vst/*.v2i 2>/dev/null | grep '<VST2Info') ||
    { cat "$work/scan.log"; fail "no VST2Info in the scanner's cache"; }
  for field in 'id="1081292081"' 'name="Zarn"' 'creator="Pelmar"' 'category="Effect"' 'n_inputs="2"' \
               'n_outputs="2"' 'can_process_replace="1"' 'has_editor="1"' 'is_instrument="0"'; do
    grep -qF "$field" <<< "$info" || fail "index lacks $field: $info"
  done
  echo "ardour-vst-scanner: $info"
}

# The chunk an .ardour file holds for the plug-in, as bytes in hex.
session_chunk() {
  grep -o '<chunk[^>]*>[^<]*' "$1" | sed 's/<chunk[^>]*>//' | tr -d ' \n' | base64 -d | od -An -tx1 | tr -d ' \n'
}

check_ardour() {
  scan
  local log=$work/ardour.log
  # Ardour's threads write to standard error in the middle of the script's lines: a log of their own.
  ZARN_SESSION_DIR=$work/session ZARN_HOST_SCRIPTS=$here run_while_progressing "$log" ardour7-lua "$here/ardour_vst2_session.lua" ||
    { show_logs "$log" "$log.stderr"; fail "ardour7-lua failed"; }
  grep -q '^done$' "$log" || { show_logs "$log" "$log.stderr"; fail "the session script did not finish"; }
  value() { awk -v key="$1" '$1 == key {print $2; exit}' "$log"; }
  local latency level muted restored after
  latency=$(value latency) level=$(value level) muted=$(value muted) after=$(value level_after_reload)
  restored=$(awk '$1 == "restored" {print $2 " " $3; exit}' "$log")
  [ "$latency" = 2592 ] || fail "Ardour sees a latency of '$latency' frames at 48 kHz, expected 2592"
  local labels
  labels=$(awk '$1 == "distinct_labels" {print $2 " " $3 " " $4; exit}' "$log")
  [ "$labels" = "132 of 132" ] || fail "Ardour's controls: $labels have names of their own"
  [ "$(awk '$1 == "label_23" {sub(/^label_23 /, ""); print; exit}' "$log")" = "SC Band 1 Hz" ] ||
    fail "Ardour names parameter 23 '$(awk '$1 == "label_23" {print; exit}' "$log")', expected SC Band 1 Hz"
  awk -v l="$level" 'BEGIN {exit !(l > -30 && l < 0)}' || fail "level through the plug-in: $level dB"
  # With the wet path muted the meter only falls (by its own fall-off): far below the level.
  awk -v l="$level" -v m="$muted" 'BEGIN {exit !(m < l - 20)}' || fail "muting the wet gain: $level -> $muted dB"
  [ "$restored" = "Zarn 0.3000" ] || fail "after reloading: '$restored', expected Zarn with Input Gain 0.3000"
  # The restored Input Gain of 0.3 is heard: lower than before, not silent.
  awk -v l="$level" -v a="$after" 'BEGIN {exit !(a < l - 3 && a > -60)}' || fail "level after reloading: $after dB"
  local saved resaved
  saved=$(session_chunk "$work/session/zarn.ardour")
  resaved=$(session_chunk "$work/session/resaved.ardour")
  [ "${#saved}" = 1104 ] || fail "the saved chunk has $(( ${#saved} / 2 )) bytes, expected 552"
  [ "${saved:0:8}" = 0b20ba92 ] || fail "the saved chunk starts ${saved:0:8}"
  [ "$saved" = "$resaved" ] || fail "the reloaded session saves a different chunk"
  echo "ardour7-lua: latency $latency, level $level dB, wet muted $muted dB, restored '$restored', level $after dB, chunk 552 bytes kept"
  check_stale_control_mended
}

# Ardour's saved control says Input Gain 0.9 where the chunk holds 0.3: reopened, the plug-in
# restores the chunk and tells Ardour its values, so the session saved again holds 0.3.
check_stale_control_mended() {
  local session=$work/session/zarn.ardour log=$work/resave.log reopened again
  sed -i 's/\(<Controllable name="Input Gain"[^>]*value="\)[^"]*"/\10.9"/' "$session"
  [ "$(session_controllable "$session" "Input Gain")" = 0.9 ] || fail "could not write a stale Input Gain into the session"
  ZARN_SESSION_DIR=$work/session ZARN_REOPEN=1 run_ardour_script "$here/ardour_resave_session.lua" "$log" "saving the reopened session"
  reopened=$(awk '$1 == "reopened" {print $2; exit}' "$log")
  again=$(session_controllable "$work/session/again.ardour" "Input Gain")
  [ "$reopened" = 0.3000 ] || fail "the reopened session plays Input Gain '$reopened', not the chunk's 0.3"
  awk -v v="$again" 'BEGIN {exit !(v != "" && v - 0.3 < 1e-6 && 0.3 - v < 1e-6)}' ||
    fail "the reopened session saved again holds Input Gain '$again' in Ardour's control, not the chunk's 0.3"
  echo "ardour7-lua: a saved control that disagreed with the chunk (0.9) is saved again as the chunk's $again"
}

check_preset() {
  scan
  # Headless Ardour has no editor loop: it calls effSetProgram from load_preset itself, and its
  # controls follow (its GUI, once the plug-in's editor exists, leaves programs to that loop).
  ZARN_PLUGIN_TYPE=LXVST check_ardour_preset_recall "$work/session"
  ZARN_PLUGIN_TYPE=LXVST check_ardour_preset_edit "$work/edit-session"
  ZARN_PLUGIN_TYPE=LXVST check_ardour_user_presets "$work/user-session"
}

# MusE 4.1 shows a VST2's version from effGetVendorVersion alone (unanswered: 0.0.0), split as
# v >> 16, v >> 8 and v & 255 without masking the middle part: the 1.0.1 every other host reads from
# 0x10001 shows there as 1.256.1, and no answer shows as 1.0.1.
check_muse() {
  command -v muse_plugin_scan > /dev/null || fail "muse_plugin_scan is missing (Debian package muse)"
  local index=$work/muse-index.xml record field
  : > "$index" # the scanner writes only into a file that exists
  host muse_plugin_scan -t 16 -f "$work/vst/Zarn.so" -o "$index" > "$work/muse.log" 2>&1 ||
    { cat "$work/muse.log"; fail "muse_plugin_scan failed"; }
  record=$(tr -d '\n' < "$index")
  for field in '<name>Zarn</name>' '<maker>Pelmar</maker>' '<inports>2</inports>' '<outports>2</outports>' \
               '<ctlInports>132</ctlInports>' '<version>1.256.1</version>'; do
    grep -qF "$field" <<< "$record" || { cat "$work/muse.log"; fail "MusE's index lacks $field: $record"; }
  done
  echo "muse_plugin_scan: Zarn by Pelmar, 2 in / 2 out, 132 controls, version 1.256.1 (0x10001 as MusE 4.1 splits it)"
}

case $check in
  scanner) check_scanner ;;
  muse) check_muse ;;
  ardour) check_ardour ;;
  preset) check_preset ;;
  *) fail "unknown check $check" ;;
esac
