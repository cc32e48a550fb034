#!/usr/bin/env bash
# Runs the built LV2 bundle and VST2 library in Audacity (Debian's audacity), a host that keeps an
# effect's settings by parameter name and reads the VST2 latency once, right after setting the rate.
# Usage: audacity_hosts.sh CHECK BUILD_DIR
#   plugins          Audacity registers and enables the VST2 and both LV2 plug-ins, each under a
#                    name of its own (the name makes its script command and files its user presets)
#   vst2_preset      the VST2 factory preset "Over The Top" (it sets the EQ bands apart), applied
#                    through Audacity's script command (Use_Preset), is the sound lv2file gives with
#                    the same preset, once lined up
#   lv2_user_preset  the stereo LV2 with its factory preset "Over The Top" applied by script; its
#                    effect dialog, which opens with those settings, saves them as a user preset
#                    (Presets & settings > Save Preset...): Audacity's pluginsettings.cfg holds one
#                    value per control port for it, and that user preset applied is the sound
#                    lv2file gives with the factory preset (neither compensates the LV2 latency)
#   vst2_latency     a click 10 ms before the end comes out of the VST2 where it went in, at 48 kHz,
#                    96 kHz and 44.1 kHz: Audacity shifts the output back by the latency the plug-in
#                    reports, so it lines up only when that is this rate's latency (late, the tail
#                    is cut). The clicks go through the factory defaults ("<Factory Defaults>", the
#                    name Audacity knows; for another it applies the last settings used), after
#                    "Over The Top" was applied: the defaults applied must sound as lv2file's
# Each check has a HOME, an Xvfb display and a temporary folder of its own. Audacity starts twice:
# first to scan the plug-ins into its registry (pluginregistry.cfg), without its scripting module
# (a first start re-creates the scripting pipes from the scanning process, and the running one then
# never answers); then with mod-script-pipe, driven through its pipes. The pipes are one pair per
# user: ctest runs these checks one at a time (RESOURCE_LOCK), and a check waits a while for another
# Audacity of this user that holds them (one of another ctest run). Plug-ins are found in the
# registry by Path= (LV2 URI, VST2 file), not by name. Every wait is bounded by the clock and says
# what it waited for, well before ctest's timeout.
set -euo pipefail

check=$1
build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/host_tools.sh"
tools=$build/tools
vst2_folder=$build/vst2
export LV2_PATH=$build/lv2

for tool in audacity Xvfb openbox xdotool xwininfo lv2file lv2ls lv2info sox; do
  command -v "$tool" > /dev/null || fail "$tool is missing (tools/setup.sh installs it)"
done
module=/usr/lib/audacity/modules/mod-script-pipe.so
[ -f "$module" ] || fail "no $module (Debian package audacity)"
[ -f "$vst2_folder/Zarn.so" ] || fail "no $vst2_folder/Zarn.so"
case $work in *[!A-Za-z0-9/._-]*) fail "the scratch folder $work has characters a script command cannot quote" ;; esac

home=$work/home
config=$home/.config/audacity
registry=$config/pluginregistry.cfg
pipe_to=/tmp/audacity_script_pipe.to.$(id -u)
pipe_from=/tmp/audacity_script_pipe.from.$(id -u)
audacity_pid=""
xvfb_pid=""
openbox_pid=""
log=$work/audacity.log
# How long Audacity may take for one step (start, scan, one command) on a busy machine.
limit=${ZARN_AUDACITY_SECONDS:-240}
# How long another Audacity of this user may keep the script pipes before this check gives up.
pipe_wait=${ZARN_AUDACITY_PIPE_SECONDS:-300}
# The effect command bound to a key in the configuration (open_effect_dialog presses it), if any.
shortcut_command=""
shortcut_key=Ctrl+Alt+Shift+Z shortcut_keys=ctrl+alt+shift+z

cleanup() {
  stop_process "$audacity_pid"
  stop_process "$openbox_pid"
  stop_process "$xvfb_pid"
}
trap 'cleanup; on_exit' EXIT

audacity_fail() {
  echo "--- Audacity's log ($log)" >&2
  show_logs "$log" >&2
  fail "$@"
}

# An X server of its own (the first free display number, told by the server once it is ready).
start_display() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3> "$work/display" > "$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 600); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$work/display" ] || { show_logs "$work/xvfb.log"; fail "Xvfb did not start"; }
  export DISPLAY=:$(tr -d '\n' < "$work/display")
}

# Audacity's configuration: no welcome dialog, its own temporary folder (a fresh one per start, so
# that no leftover project asks to be recovered), 32-bit float WAV export, and the scripting module
# on (1) or off (0).
write_config() { # pipe
  local temp=$work/temp-$RANDOM$RANDOM
  mkdir -p "$config" "$temp"
  {
    printf 'PrefsVersion=1.1.1r1\n[Version]\nMajor=3\nMinor=2\nMicro=4\n[GUI]\nShowSplashScreen=0\n'
    printf '[Directories]\nTempDir=%s\n' "$temp"
    printf '[FileFormats]\nExportFormat_SF1=65542\n[FileFormats/ExportFormat_SF1_Type]\nWAV_10000=6\n'
    printf '[Module]\nmod-script-pipe=%s\n' "$1"
    printf '[ModulePath]\nmod-script-pipe=%s\n' "$module"
    # The module's file time, in local time as Audacity records it.
    printf '[ModuleDateTime]\nmod-script-pipe=%s\n' "$(date -r "$module" +%Y-%m-%dT%H:%M:%S)"
    [ -z "$shortcut_command" ] || key_binding "$shortcut_command" "$shortcut_key"
  } > "$config/audacity.cfg"
}

# A configuration group's or key's name as Audacity's settings file holds it: characters other than
# these escaped with a backslash.
config_escape() { sed 's/[^A-Za-z0-9@_/.*%()!-]/\\&/g' <<< "$1"; }

# The key binding of a command, as Audacity saves one set in its Keyboard preferences: under
# NewKeys, the command's name split into group and key at its last slash.
key_binding() { # command key
  local group=NewKeys entry=$1
  case $1 in */*) group="NewKeys/${1%/*}" entry=${1##*/} ;; esac
  printf '[%s]\n%s=%s\n' "$(config_escape "$group")" "$(config_escape "$entry")" "$2"
}

start_audacity() {
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$home" VST_PATH="$vst2_folder" \
    JACK_NO_START_SERVER=1 audacity >> "$log" 2>&1 &
  audacity_pid=$!
}
stop_audacity() {
  stop_process "$audacity_pid"
  audacity_pid=""
}

# This user's Audacity processes other than ours with the scripting module loaded: they own or will
# take this user's pipes (another user's Audacity has pipes of its own).
other_pipe_servers() {
  local comm pid uid
  uid=$(id -u)
  for comm in /proc/[0-9]*/comm; do
    pid=${comm#/proc/}
    pid=${pid%/comm}
    [ "$pid" != "$audacity_pid" ] || continue
    [ "$(cat "$comm" 2>/dev/null)" = audacity ] || continue
    [ "$(stat -c %u "/proc/$pid" 2>/dev/null)" = "$uid" ] || continue
    grep -qsF mod-script-pipe "/proc/$pid/maps" && echo "$pid"
  done
  return 0
}

# The registry's value of KEY in the group whose Path= is PATH.
registry_value() { # path key
  path=$1 awk -v key="$2" '
    /^\[/ { if (found) exit; delete fields; next }
    { eq = index($0, "="); fields[substr($0, 1, eq - 1)] = substr($0, eq + 1) }
    fields["Path"] == ENVIRON["path"] { found = 1 }
    END { if (found && (key in fields)) print fields[key] }
  ' "$registry" 2>/dev/null
}

# First start: Audacity scans the plug-ins into its registry. Done once every plug-in of the build
# is listed there and no scanning process is left.
scan_plugins() {
  write_config 0
  start_audacity
  local paths=("$vst2_folder/Zarn.so;0") uri ready until=$((SECONDS + limit))
  while read -r uri; do paths+=("$uri"); done < <(lv2ls)
  while [ "$SECONDS" -lt "$until" ]; do
    sleep 0.5
    kill -0 "$audacity_pid" 2>/dev/null || audacity_fail "Audacity ended while scanning its plug-ins"
    ready=yes
    for uri in "${paths[@]}"; do
      [ "$(registry_value "$uri" Valid)" = 1 ] || ready=no
    done
    [ "$ready" = yes ] && ! pgrep -P "$audacity_pid" > /dev/null && break
  done
  [ "$ready" = yes ] || audacity_fail "Audacity's registry lacks a plug-in of the build after $limit s"
  stop_audacity
}

# The command name Audacity gives the plug-in at PATH: its registry group's name, which the
# registry holds base64-encoded.
registry_command() { # path
  local group
  group=$(path=$1 awk '
    /^\[/ { group = $0; next }
    { eq = index($0, "="); if (substr($0, 1, eq - 1) == "Path" && substr($0, eq + 1) == ENVIRON["path"]) { print group; exit } }
  ' "$registry")
  group=${group#\[pluginregistry/}
  group=${group%]}
  group=${group#*/}
  group=${group//\\/}
  case $group in
    base64:*) base64 -d <<< "${group#base64:}" 2>/dev/null ;;
    *) printf '%s' "$group" ;;
  esac
}

# The registry paths of the build's plug-ins: the VST2 file, then the LV2 URIs.
build_paths() {
  echo "$vst2_folder/Zarn.so;0"
  lv2ls
}

# Leaves the plug-in at PATH the only one of the build's that Audacity offers, as a user would
# switch the others off in its Plugin Manager: its script command and its Effect menu entry are then
# its own whatever the names (audacity_host_plugins checks that the names differ).
only_enabled() { # path
  [ -n "$(registry_value "$1" Symbol)" ] || fail "Audacity's registry has no plug-in at $1"
  build_paths > "$work/paths"
  path=$1 awk '
    FILENAME != ARGV[2] { others[$0] = ($0 != ENVIRON["path"]); next }
    function flush() { for (i = 1; i <= n; i++) print (off && lines[i] ~ /^Enabled=/ ? "Enabled=0" : lines[i]); n = 0; off = 0 }
    /^\[/ { flush() }
    { lines[++n] = $0 }
    /^Path=/ && others[substr($0, 6)] { off = 1 }
    END { flush() }
  ' "$work/paths" "$registry" > "$registry.new"
  mv "$registry.new" "$registry"
}

# Reads the answer to the last command (into $reply), at most SECONDS; false on time-out.
read_answer() { # seconds what
  local line waited=0
  reply=""
  while :; do
    if IFS= read -r -t 1 -u 4 line; then
      reply+="$line"$'\n'
      [[ -z "$line" && "$reply" == *"BatchCommand finished:"* ]] && return 0
      continue
    fi
    waited=$((waited + 1))
    kill -0 "$audacity_pid" 2>/dev/null || audacity_fail "Audacity ended during: $2"
    [ "$waited" -lt "$1" ] || return 1
  done
}

# Sends one script command and waits for its answer (in $reply); fails unless Audacity says OK.
send_command() { # text
  printf '%s\n' "$1" >&3
  read_answer "$limit" "$1" || audacity_fail "no answer to \"$1\" after $limit s"
  [[ "$reply" == *"BatchCommand finished: OK"* ]] || { printf '%s' "$reply" >&2; audacity_fail "Audacity failed: $1"; }
}

# Waits (at most $pipe_wait s by the clock) until no other Audacity of this user holds the pipes.
wait_for_pipes() {
  local others until=$((SECONDS + pipe_wait)) said=""
  while others=$(other_pipe_servers) && [ -n "$others" ]; do
    [ "$SECONDS" -lt "$until" ] ||
      fail "another Audacity of this user with its scripting module (pid $(echo $others)) still holds $pipe_to after $pipe_wait s; end it, or run this check when it is done"
    [ -n "$said" ] || echo "waiting for another Audacity of this user (pid $(echo $others)) to free $pipe_to"
    said=yes
    sleep 1
  done
}

# Second start, with the scripting module: waits for another process that holds the pipes, then
# for this Audacity's own pipes (made anew at its start), and opens them read-write (an open that
# never blocks, so a wait can time out). A first command answered proves they are this Audacity's.
serve_script() {
  wait_for_pipes
  rm -f "$pipe_to" "$pipe_from"
  write_config 1
  start_audacity
  local until=$((SECONDS + limit))
  while [ "$SECONDS" -lt "$until" ]; do
    [ -p "$pipe_to" ] && [ -p "$pipe_from" ] && break
    kill -0 "$audacity_pid" 2>/dev/null || audacity_fail "Audacity ended before making its scripting pipes"
    sleep 0.1
  done
  [ -p "$pipe_to" ] && [ -p "$pipe_from" ] || audacity_fail "Audacity made no scripting pipes in $limit s"
  exec 3<> "$pipe_to" 4<> "$pipe_from"
  # A command that comes while Audacity is still starting is dropped: ask until one is answered,
  # then once more with a mark, whose answer comes after those of every earlier question.
  local asked=0
  until=$((SECONDS + limit))
  while [ "$SECONDS" -lt "$until" ]; do
    asked=$((asked + 1))
    printf 'Message: Text=starting\n' >&3
    read_answer 1 "the first command" && break
  done
  [ -n "$reply" ] || audacity_fail "Audacity answered no command in $limit s"
  printf 'Message: Text=ready-%s\n' "$asked" >&3
  until [[ "$reply" == *"ready-$asked"* ]]; do
    read_answer "$limit" "the first command" || audacity_fail "Audacity answered no command in $limit s"
  done
}

# Saves the project (so that no "Save changes?" holds Exit up) and waits for Audacity to end.
exit_audacity() {
  send_command "SaveProject2: Filename=\"$work/project.aup3\""
  printf 'Exit:\n' >&3
  local until=$((SECONDS + limit))
  while [ "$SECONDS" -lt "$until" ]; do
    kill -0 "$audacity_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$audacity_pid" 2>/dev/null && audacity_fail "Audacity did not exit in $limit s"
  wait "$audacity_pid" 2>/dev/null || true
  audacity_pid=""
  exec 3>&- 4<&-
}

# The script command of the plug-in at PATH: Audacity's own id for the name the registry gives it
# (the command list's id whose name that is).
script_id() { # path
  local name
  name=$(registry_value "$1" Name)
  send_command "GetInfo: Type=Commands Format=Brief"
  awk -v name="$name" -F'"' '$4 == name {print $2; exit}' <<< "$reply"
}

# Starts Audacity with its script pipe, the plug-in at PATH the only one of the build's enabled
# (scanned first), and sets id to that plug-in's script command; with_shortcut binds a key to the
# plug-in's menu command (open_effect_dialog).
serve_plugin() { # path [with_shortcut]
  scan_plugins
  only_enabled "$1"
  if [ "${2:-}" = with_shortcut ]; then
    shortcut_command=$(registry_command "$1")
    [ -n "$shortcut_command" ] || fail "Audacity's registry names no command for $1"
  fi
  serve_script
  id=$(script_id "$1")
  [ -n "$id" ] || audacity_fail "Audacity lists no command for $1 ($(registry_value "$1" Name))"
}

# Imports FILE alone into the project at its rate, applies the command to all of it and exports it.
process_file() { # input output command
  send_command "SelectAll:"
  send_command "RemoveTracks:"
  send_command "SetProject: Rate=$(soxi -r "$1")"
  send_command "Import2: Filename=\"$1\""
  send_command "SelectAll:"
  send_command "$3"
  send_command "Export2: Filename=\"$2\" NumChannels=$(soxi -c "$1")"
}

# One second of stereo silence with a click (0.5) 10 ms before its end.
click_file() { # rate output
  local before=$(($1 * 99 / 100))
  { head -c $((before * 8)) /dev/zero; printf '\x00\x00\x00\x3f\x00\x00\x00\x3f'; head -c $(( ($1 - before - 1) * 8 )) /dev/zero; } |
    sox -t raw -e floating-point -b 32 -r "$1" -c 2 - -e floating-point -b 32 "$2"
}

# Three seconds of the demo music, 12 dB down: the presets' output stays below full scale, where
# lv2file's output file would clip it.
music() { # output
  "$tools/zarn_demo_audio" "$work/loud.wav" --channels 2 --seconds 3
  sox "$work/loud.wav" "$1" vol 0.25
}


# lv2file's render of the stereo LV2 with the factory preset (uncompensated: delayed by the latency).
lv2file_preset() { # preset input output
  host lv2file -P "$1" -i "$2" -o "$3" "$(plugin_uri stereo)" > "$work/lv2file.log" 2>&1 ||
    { cat "$work/lv2file.log"; fail "lv2file -P \"$1\""; }
}

# --- Driving Audacity's windows (a user preset is saved only from the effect dialog). Menus take
# no keys sent through XTest here, so they are clicked; each step waits for the window it opens.

# "x y width height" of the first viewable top-level window titled exactly TITLE ("audacity" is a
# popup menu), or nothing.
window_geometry() { # title
  local id
  for id in $(xwininfo -root -tree 2>/dev/null | awk -v t=" \"$1\": " 'index($0, t) {print $1}'); do
    xwininfo -id "$id" 2>/dev/null | awk '
      /Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} /Width:/ {w = $2} /Height:/ {h = $2}
      /Map State: IsViewable/ {shown = 1}
      END {if (shown && w > 50) print x, y, w, h}'
  done | head -n 1
}
# Waits (at most $limit s) for that window; sets x y width height.
wait_window() { # title what
  local geometry="" until=$((SECONDS + limit))
  while [ "$SECONDS" -lt "$until" ]; do
    geometry=$(window_geometry "$1")
    [ -n "$geometry" ] && break
    kill -0 "$audacity_pid" 2>/dev/null || audacity_fail "Audacity ended waiting for $2"
    sleep 0.25
  done
  [ -n "$geometry" ] || { screenshot; audacity_fail "no $2 (a window \"$1\") after $limit s"; }
  read -r x y width height <<< "$geometry"
}
wait_window_gone() { # title what
  local until=$((SECONDS + limit))
  while [ "$SECONDS" -lt "$until" ]; do
    [ -z "$(window_geometry "$1")" ] && return 0
    sleep 0.25
  done
  screenshot
  audacity_fail "the $2 did not close in $limit s"
}
click() { # x y
  xdotool mousemove "$1" "$2" sleep 0.3 click 1
}
# The screen, for a check that fails in a window: BUILD_DIR/tests/hosts/audacity_screen.png.
screenshot() {
  "$build/tests/hosts/x11_editor_probe" shot "$build/tests/hosts/audacity_screen.png" > /dev/null 2>&1 || true
}

# Opens the effect dialog of the plug-in titled NAME as a user does with a shortcut of their own:
# the key bound to its command (serve_plugin's shortcut_command), which Audacity's Effect menu must
# show beside the entry of that name. Where the entry sits in the menu depends on the other plug-ins
# installed. The key reaches Audacity once its project window has the focus (a click on its empty
# background, which clears the selection: the selection is made again after).
open_effect_dialog() { # name project
  send_command "GetInfo: Type=Menus Format=Brief"
  awk -F'"' -v label="$1..." -v key="$shortcut_key" '$2 == label && $4 == key {found = 1} END {exit !found}' <<< "$reply" ||
    audacity_fail "Audacity's menus show no entry \"$1...\" with the key $shortcut_key bound to its command $shortcut_command"
  wait_window "$2" "project window"
  click $((x + width / 2)) $((y + height - 150))
  send_command "SelectAll:"
  xdotool key "$shortcut_keys"
  wait_window "$1" "effect dialog"
}

# Saves the effect dialog's settings as the user preset NAME (Presets & settings > Save Preset...).
save_user_preset() { # dialog name
  wait_window "$1" "effect dialog"
  click $((x + 80)) $((y + 21))
  wait_window audacity "Presets & settings menu"
  click $((x + 60)) $((y + 41))
  wait_window "Save Preset" "Save Preset dialog"
  xdotool search --name '^Save Preset$' windowactivate --sync type --delay 50 "$2"
  xdotool key Return
  wait_window_gone "Save Preset" "Save Preset dialog"
}

# Applies the effect dialog's settings (its Apply button), which closes it.
apply_dialog() { # title
  wait_window "$1" "effect dialog"
  click $((x + width - 45)) $((y + 21))
  wait_window_gone "$1" "effect dialog"
}

# The values Audacity's settings file holds for the user preset NAME (name="value" pairs).
user_preset_values() { # name
  awk -v group="/private/UserPresets/$1]" '
    substr($0, 1, 1) == "[" { on = substr($0, length($0) - length(group) + 1) == group; next }
    on && /^Parameters=/ { print substr($0, 12); exit }
  ' "$config/pluginsettings.cfg" | grep -o '[^ =]*="[^"]*"' || true
}

check_lv2_user_preset() {
  local path id name preset=zarn-check ports values
  path=$(plugin_uri stereo)
  start_display
  openbox > "$work/openbox.log" 2>&1 &
  openbox_pid=$!
  serve_plugin "$path" with_shortcut
  name=$(registry_value "$path" Name)
  music "$work/music.wav"
  # The factory preset applied: the effect dialog opens with it (Audacity's last used settings).
  send_command "Import2: Filename=\"$work/music.wav\""
  send_command "SelectAll:"
  send_command "$id: Use_Preset=\"Factory Preset:Over The Top\""
  send_command "SelectAll:"
  open_effect_dialog "$name" music
  save_user_preset "$name" "$preset"
  apply_dialog "$name"
  ports=$(lv2info "$path" | awk '/^\t\tType:/ {t = $0; getline; t = t $0; if (t ~ /ControlPort/ && t ~ /InputPort/) n++} END {print n + 0}')
  values=$(user_preset_values "$preset" | sort -u | wc -l)
  process_file "$work/music.wav" "$work/audacity.wav" "$id: Use_Preset=\"User Preset:$preset\""
  exit_audacity
  [ "$values" = "$ports" ] || fail "the user preset saved in Audacity holds $values values for the plug-in's $ports control ports"
  echo "Audacity: the user preset saved holds $values values, one per control port"
  lv2file_preset "Over The Top" "$work/music.wav" "$work/lv2file.wav"
  # Audacity compensates no LV2 latency: both renders come out late by it.
  "$tools/zarn_wav_compare" "$work/audacity.wav" "$work/lv2file.wav" --max-lag 4800 --below 80 ||
    fail "the user preset applied in Audacity is not the sound of the preset it was saved from"
  echo "Audacity: the stereo LV2's user preset ($id) sounds as lv2file's \"Over The Top\""
}

# The build's three plug-ins are registered, valid and enabled, each under a name of its own:
# Audacity makes an effect's script command and files its user presets by that name, so plug-ins
# sharing one share a command that reaches only the first.
check_plugins() {
  local path name version names=""
  start_display
  scan_plugins
  while read -r path; do
    name=$(registry_value "$path" Name)
    [ "$(registry_value "$path" Enabled)" = 1 ] || fail "Audacity did not enable $path ($name)"
    version=$(registry_value "$path" Version)
    echo "Audacity: $path is \"$name\", version $version"
    # Audacity 3.2 shows every LV2 plug-in as 1.0: it reads no version of theirs.
    case $path in
      *Zarn.so*) [ "$version" = 1.0.1 ] || fail "Audacity shows the VST2's version as '$version', not 1.0.1" ;;
    esac
    names+="$name"$'\n'
  done < <(build_paths)
  [ -z "$(sort <<< "$names" | uniq -d)" ] ||
    fail "Audacity lists the build's plug-ins under names they share: $(sort <<< "$names" | uniq -d | tr '\n' ' ')(one script command and one set of user presets for each name)"
}

check_vst2_preset() {
  local path=$vst2_folder/Zarn.so\;0 id
  start_display
  serve_plugin "$path"
  music "$work/music.wav"
  process_file "$work/music.wav" "$work/audacity.wav" "$id: Use_Preset=\"Factory Preset:Over The Top\""
  exit_audacity
  lv2file_preset "Over The Top" "$work/music.wav" "$work/lv2file.wav"
  "$tools/zarn_wav_compare" "$work/audacity.wav" "$work/lv2file.wav" --max-lag 4800 --below 80 ||
    fail "the VST2's \"Over The Top\" applied in Audacity is not the preset's sound"
  echo "Audacity: the VST2's factory preset \"Over The Top\" ($id) sounds as lv2file's"
}

check_vst2_latency() {
  local path=$vst2_folder/Zarn.so\;0 id rate failed="" defaults="Use_Preset=\"<Factory Defaults>\""
  start_display
  serve_plugin "$path"
  music "$work/music.wav"
  # Another preset first: the last settings used are not the defaults.
  process_file "$work/music.wav" "$work/preset.wav" "$id: Use_Preset=\"Factory Preset:Over The Top\""
  process_file "$work/music.wav" "$work/defaults.wav" "$id: $defaults"
  for rate in 48000 96000 44100; do
    click_file "$rate" "$work/click-$rate.wav"
    process_file "$work/click-$rate.wav" "$work/out-$rate.wav" "$id: $defaults"
  done
  exit_audacity
  host lv2file -i "$work/music.wav" -o "$work/lv2file.wav" "$(plugin_uri stereo)" > "$work/lv2file.log" 2>&1 ||
    { cat "$work/lv2file.log"; fail "lv2file with the defaults"; }
  "$tools/zarn_wav_compare" "$work/defaults.wav" "$work/lv2file.wav" --max-lag 4800 --below 80 ||
    fail "$defaults applied in Audacity after \"Over The Top\" is not the sound of the defaults"
  echo "Audacity: the VST2's factory defaults, applied after another preset, sound as lv2file's defaults"
  for rate in 48000 96000 44100; do
    echo "--- $rate Hz"
    "$tools/zarn_wav_report" "$work/click-$rate.wav" "$work/out-$rate.wav" --impulse --expect-delay 0 --tolerance 1 ||
      failed+=" $rate"
  done
  [ -z "$failed" ] || fail "the VST2's output in Audacity is shifted, or its click cut from the tail, at$failed Hz (Audacity shifts it back by the latency the plug-in reports once the rate is set)"
  echo "Audacity: the VST2's output lines up with its input at 48, 96 and 44.1 kHz, its tail whole"
}

case $check in
  vst2_preset) check_vst2_preset ;;
  lv2_user_preset) check_lv2_user_preset ;;
  vst2_latency) check_vst2_latency ;;
  plugins) check_plugins ;;
  *) fail "unknown check $check" ;;
esac
