#!/usr/bin/env bash
# Runs the built LV2 bundle in real third-party LV2 hosts from Debian.
# Usage: lv2_hosts.sh CHECK BUILD_DIR
#   bundle   the library exports exactly its three symbols; serdi parses the manifest
#   lv2info  lv2ls/lv2info list both plug-ins with their ports, latency port, presets and UI, and
#            the range and default of every control port
#   lv2file  lv2file renders mono, stereo and a preset; the output is finite, not silent and
#            delayed by the latency; runs of 1 frame at 8 kHz and 8192 frames at 384 kHz
#   lv2file_presets  every factory preset loaded by lv2file -P gives the same output, sample for
#            sample, as its values (read from the manifest) set on the control ports with -p
#   jalv     jalv runs both plug-ins against a dummy JACK server, which sees their latency
#   jalv_gtk jalv.gtk3 (under Xvfb when there is no display) loads the stereo plug-in with its UI
#   jalv_editor  jalv.gtk3 under Xvfb shows the stereo plug-in's editor, painted: a screenshot of the
#            display (left as BUILD_DIR/tests/hosts/jalv_editor.png) shows it, and an XTest drag
#            on the "Comp Rel" knob changes the knob's picture and turns up the control port's
#            value, as jalv saves it in a preset
#   ardour_preset  ardour7-lua (headless Ardour, dummy backend) loads the stereo plug-in's factory
#            preset "Master Rock" from Ardour's preset menu and saves: Ardour's own controls, read
#            back and saved in the session (<Controllable name="Atk Hi"> and "Comp Rel"), hold the
#            preset's values, and the session reopened in another ardour7-lua reads them back; a
#            value edited after the preset stands; user presets (ardour_user_presets.sh) saved,
#            Reset Plugin, loaded again, alone, over Master Rock and after it, inactive and in a
#            burst, give back every value
#   gstreamer  gst-inspect-1.0 lists both plug-ins as audio filters (a registry of the check's own);
#            gst-launch-1.0 renders them, a band parameter set by property name, sample for sample
#            as lv2file does: mono and stereo, blocks of 1, 7 and 24000 frames, 8 and 192 kHz,
#            silence and a file of one frame
#   ecasound ecasound (which gives a plug-in no host features) renders both plug-ins with every
#            control value given in port order, within -122 dB of lv2file given the same values
#            (exactly for silence and a file of one frame), at 8, 48 and 192 kHz
# Only the build tree's bundle is visible to the hosts (LV2_PATH). For sanitizer builds
# ZARN_HOST_PRELOAD names the sanitizer runtime the hosts need to load the library.
set -euo pipefail

check=$1
build=$(cd "$2" && pwd)
export LV2_PATH=$build/lv2
bundle=$LV2_PATH/Zarn.lv2
tools=$build/tools
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/hosts/host_tools.sh"
source "$root/tests/hosts/ardour_user_presets.sh"
latency_at() { echo $(( ($1 * 54 + 500) / 1000 )); } # 54 ms, rounded to the nearest frame

# Waits (at most 30 s: a busy machine may take seconds) until the dummy JACK server started as PID
# lets a client in; fails when it exits or does not come up.
wait_for_jackd() { # pid
  for _ in $(seq 300); do
    jack_lsp > /dev/null 2>&1 && return 0
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/jackd.log" >&2
  kill "$1" 2>/dev/null || true
  fail "the dummy JACK server did not start"
}

check_bundle() {
  local exports
  exports=$(nm -D --defined-only "$bundle/Zarn.so" | awk '$2 == "T" || $2 == "D" || $2 == "B" {print $3}' | sort | tr '\n' ' ')
  [ "$exports" = "GenerateManifestFromClient lv2_descriptor lv2ui_descriptor " ] || fail "exports: $exports"
  serdi -i turtle -o ntriples "$bundle/manifest.ttl" > "$work/triples.nt" || fail "serdi rejects manifest.ttl"
  echo "serdi: $(wc -l < "$work/triples.nt") triples"
}

check_plugin_info() { # name ports latencyPort
  local info
  info=$(lv2info "$(plugin_uri "$1")")
  local ports presets
  ports=$(grep -c '^	Port [0-9]*:' <<< "$info")
  [ "$ports" = "$2" ] || fail "$1: $ports ports, expected $2"
  grep -q "Has latency: *yes, reported by port $3\$" <<< "$info" || fail "$1: latency port is not $3"
  presets=$(awk '/^\tPresets:/ {on=1; next} on && /^[ \t]*$/ {exit} on {n++} END {print n + 0}' <<< "$info")
  [ "$presets" = 13 ] || fail "$1: $presets presets, expected 13"
  grep -q 'Class: *http://lv2plug.in/ns/extensions/ui#X11UI' <<< "$info" || fail "$1: no X11 UI"
  # lilv shows a port's range and default only when it reads each as a number.
  local field
  for field in Minimum Maximum Default; do
    [ "$(grep -c "^		$field: *[0-9.]*\$" <<< "$info")" = 132 ] || fail "$1: not every control port shows its $field"
  done
  echo "lv2info $1: $ports ports, latency on port $3, $presets presets, X11 UI"
}

check_lv2info() {
  [ "$(lv2ls | wc -l)" = 2 ] || fail "lv2ls lists $(lv2ls | wc -l) plug-ins, expected 2"
  check_plugin_info mono 136 134
  check_plugin_info stereo 138 136
}

render() { # name input output rate [lv2file options...]
  local name=$1 input=$2 output=$3 rate=$4
  shift 4
  host lv2file "$@" -i "$input" -o "$output" "$(plugin_uri "$name")" > "$work/lv2file.log" 2>&1 ||
    { cat "$work/lv2file.log"; fail "lv2file $name $*"; }
  # The spectral path moves the correlation peak by a few frames: 0.1 ms (at least 2 frames) of slack.
  local tolerance=$(( rate / 10000 > 2 ? rate / 10000 : 2 ))
  "$tools/zarn_wav_report" "$input" "$output" --expect-delay "$(latency_at "$rate")" --tolerance "$tolerance" ||
    fail "output of $name $*"
}

check_lv2file() {
  "$tools/zarn_demo_audio" "$work/mono.wav" --channels 1 --seconds 3
  "$tools/zarn_demo_audio" "$work/stereo.wav" --channels 2 --seconds 3
  render mono "$work/mono.wav" "$work/mono-out.wav" 48000
  render stereo "$work/stereo.wav" "$work/stereo-out.wav" 48000
  render stereo "$work/stereo.wav" "$work/preset-out.wav" 48000 -P "Master Rock"
  cmp -s "$work/stereo-out.wav" "$work/preset-out.wav" && fail "the preset changed nothing"
  "$tools/zarn_demo_audio" "$work/low.wav" --rate 8000 --channels 1 --seconds 1
  render mono "$work/low.wav" "$work/low-out.wav" 8000 -b 1
  "$tools/zarn_demo_audio" "$work/high.wav" --rate 384000 --channels 2 --seconds 0.5
  render stereo "$work/high.wav" "$work/high-out.wav" 384000 -b 8192
}

# One line per preset of the bundle: its label, a tab, then "symbol:value" for each of its ports.
preset_port_values() {
  serdi -i turtle -o ntriples "$bundle/manifest.ttl" | awk '
    function literal(line) { sub(/^[^"]*"/, "", line); sub(/".*$/, "", line); return line }
    $2 == "<http://www.w3.org/2000/01/rdf-schema#label>" { label[$1] = literal($0) }
    $2 == "<http://lv2plug.in/ns/lv2core#port>" && $3 ~ /^_:/ { owner[$3] = $1; ports[$1] = ports[$1] " " $3 }
    $2 == "<http://lv2plug.in/ns/lv2core#symbol>" { symbol[$1] = literal($0) }
    $2 == "<http://lv2plug.in/ns/ext/presets#value>" { value[$1] = literal($0) }
    END {
      for (preset in label) {
        if (!(preset in ports)) continue
        line = label[preset] "\t"
        n = split(substr(ports[preset], 2), nodes, " ")
        for (i = 1; i <= n; i++) line = line (i > 1 ? " " : "") symbol[nodes[i]] ":" value[nodes[i]]
        print line
      }
    }'
}

# The samples of a WAV file from its data chunk on: the header's PEAK chunk carries a time stamp.
audio_of() {
  local at
  at=$(grep -obUa data "$1" | awk -F: 'NR == 1 {print $1}')
  [ -n "$at" ] || fail "$1 has no data chunk"
  tail -c +$((at + 1)) "$1"
}

check_lv2file_presets() {
  "$tools/zarn_demo_audio" "$work/music.wav" --channels 2 --seconds 1
  local count=0 label values ports
  while IFS=$'\t' read -r label values; do
    read -r -a ports <<< "$values"
    [ "${#ports[@]}" = 132 ] || fail "preset \"$label\" has ${#ports[@]} port values, expected 132"
    local options=()
    for port in "${ports[@]}"; do options+=(-p "$port"); done
    host lv2file -P "$label" -i "$work/music.wav" -o "$work/preset.wav" "$(plugin_uri stereo)" > "$work/lv2file.log" 2>&1 ||
      { cat "$work/lv2file.log"; fail "lv2file -P \"$label\""; }
    host lv2file "${options[@]}" -i "$work/music.wav" -o "$work/ports.wav" "$(plugin_uri stereo)" > "$work/lv2file.log" 2>&1 ||
      { cat "$work/lv2file.log"; fail "lv2file -p with the values of \"$label\""; }
    cmp -s <(audio_of "$work/preset.wav") <(audio_of "$work/ports.wav") || fail "lv2file -P \"$label\" differs from its values set on the ports"
    count=$((count + 1))
  done < <(preset_port_values)
  [ "$count" = 13 ] || fail "$count presets compared, expected 13"
  echo "lv2file: each of the $count presets loaded by -P plays exactly as its values set by -p"
}

check_jalv() {
  local latency
  latency=$("$root/tools/lv2_reported_latency.sh" "$(plugin_uri stereo)" 48000) || fail "jalv"
  [ "$latency" = "$(latency_at 48000)" ] || fail "JACK sees a latency of $latency frames"
  latency=$("$root/tools/lv2_reported_latency.sh" "$(plugin_uri mono)" 96000) || fail "jalv"
  [ "$latency" = "$(latency_at 96000)" ] || fail "JACK sees a latency of $latency frames at 96 kHz"
  echo "jalv: both plug-ins ran against a dummy JACK server with the latency they report"
}

# Reruns the check on an X server of its own with true colour (the editor needs a 24-bit visual;
# a plain xvfb-run gives 8 bits), so that jalv.gtk3 stays our own child. Each check searches for a
# free server number from its own start ($2), so that checks run in parallel do not race for one.
own_display() {
  [ -n "${ZARN_OWN_XVFB:-}" ] && return
  rm -rf "$work" # exec runs no exit trap; the rerun makes its own
  ZARN_OWN_XVFB=1 exec xvfb-run -a -n "$2" -s "-screen 0 1024x768x24 -noreset" "$0" "$1" "$build"
}

# jalv names its window and its JACK client after the plug-in: the stereo one is "Zarn Stereo".
stereo_name="Zarn Stereo"

check_jalv_gtk() {
  own_display jalv_gtk 120
  export JACK_DEFAULT_SERVER=zarn-gtk-$$-$RANDOM JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
  jackd --no-realtime -d dummy -r 48000 -p 1024 > "$work/jackd.log" 2>&1 &
  local jackd=$!
  wait_for_jackd "$jackd"
  if [ -n "${ZARN_HOST_PRELOAD:-}" ]; then
    LD_PRELOAD=$ZARN_HOST_PRELOAD ASAN_OPTIONS=detect_leaks=0 jalv.gtk3 "$(plugin_uri stereo)" > "$work/jalv-gtk.log" 2>&1 &
  else
    jalv.gtk3 "$(plugin_uri stereo)" > "$work/jalv-gtk.log" 2>&1 &
  fi
  local jalv=$!
  for _ in $(seq 200); do
    jack_lsp 2>/dev/null | has_line "^$stereo_name:output_1\$" && break
    kill -0 "$jalv" 2>/dev/null || break
    sleep 0.1
  done
  # The UI is up once jalv has mapped its window (the plug-in's editor or the host's controls).
  for _ in $(seq 200); do
    xwininfo -root -tree 2>/dev/null | has_line "\"$stereo_name\"" && break
    kill -0 "$jalv" 2>/dev/null || break
    sleep 0.1
  done
  xwininfo -root -tree 2>/dev/null | has_line "\"$stereo_name\"" || { cat "$work/jalv-gtk.log"; fail "jalv.gtk3 showed no window"; }
  local alive=yes
  kill -0 "$jalv" 2>/dev/null || alive=no
  kill "$jalv" 2>/dev/null || true
  wait "$jalv" 2>/dev/null || true
  kill "$jackd" 2>/dev/null || true
  wait "$jackd" 2>/dev/null || true
  [ "$alive" = yes ] || { cat "$work/jalv-gtk.log"; fail "jalv.gtk3 did not keep running"; }
  grep -q '^UI: *http.*#ui$' "$work/jalv-gtk.log" || { cat "$work/jalv-gtk.log"; fail "jalv.gtk3 did not choose the plug-in's UI"; }
  ! grep -q 'Failed to instantiate UI' "$work/jalv-gtk.log" || { cat "$work/jalv-gtk.log"; fail "no editor window"; }
  echo "jalv.gtk3: ran with the plug-in's own UI"
}

# Starts a dummy JACK server and jalv.gtk3 with the stereo plug-in, which prints its control ports'
# starting values, line by line (a jalv that has to be killed keeps nothing back); sets jackd and
# jalv (pids).
start_jalv_gtk() {
  export JACK_DEFAULT_SERVER=zarn-ed-$$-$RANDOM JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
  jackd --no-realtime -d dummy -r 48000 -p 1024 > "$work/jackd.log" 2>&1 &
  jackd=$!
  wait_for_jackd "$jackd"
  local attempt
  for attempt in 1 2 3; do
    stdbuf -oL jalv.gtk3 --print-controls "$(plugin_uri stereo)" > "$work/jalv-gtk.log" 2>&1 &
    jalv=$! # stdbuf execs jalv
    jalv_refused || return 0
    echo "jalv.gtk3 got no JACK client (attempt $attempt): again"
  done
}

# True when jalv ended at its start because the JACK server did not let it in (a busy machine's JACK
# now and then refuses a client); false once jalv runs on or has printed its first control value.
jalv_refused() {
  for _ in $(seq 100); do
    has_line ' = ' < "$work/jalv-gtk.log" && return 1
    kill -0 "$jalv" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$jalv" 2>/dev/null && return 1
  wait "$jalv" 2>/dev/null || true
  has_line 'Failed to connect to audio system' < "$work/jalv-gtk.log"
}

stop_jalv_gtk() {
  stop_process "$jalv"
  stop_process "$jackd"
}

# The symbol of the stereo plug-in's control port with that name.
port_symbol() { # name
  # awk reads to the end: lv2info, cut off, would end by SIGPIPE and fail the pipeline.
  lv2info "$(plugin_uri stereo)" | awk -v name="$1" '$1 == "Symbol:" {symbol = $2} /^\t\tName:/ {
    sub(/^\t\tName: */, ""); if ($0 == name && !found) {print symbol; found = 1}}'
}

# Saves jalv's control values as the preset "dragged" through its menu (Presets > Save Preset...,
# reached by keys: without a window manager a click on the menu could land in the editor before the
# menu is up) and prints the saved value of the port SYMBOL. jalv's file dialog takes the first
# Return after the name for itself: Return is pressed until the dialog goes.
saved_port_value() { # symbol
  local preset=
  mkdir -p "$HOME/.lv2"
  "$probe" keys "$stereo_name" F10 Right Down Return > /dev/null || return 1
  wait_for "jalv's preset dialog" 200 dialog_shown || return 1
  "$probe" keys "Save Preset" d r a g g e d Return > /dev/null || return 1
  for _ in $(seq 60); do
    preset=$(saved_preset)
    [ -n "$preset" ] && ! dialog_shown && break
    kill -0 "$jalv" 2>/dev/null || return 1
    sleep 0.5
    dialog_shown && { "$probe" keys "Save Preset" Return > /dev/null 2>&1 || true; }
  done
  preset=$(saved_preset)
  [ -n "$preset" ] || { echo "jalv saved no preset" >&2; return 1; }
  awk -v s="\"$1\"" '$1 == "lv2:symbol" && $2 == s {getline; print $2; exit}' "$preset"
}
# jalv's preset bundle begins with the plug-in's name.
saved_preset() { ls "$HOME"/.lv2/*dragged.preset.lv2/dragged.ttl 2> /dev/null | head -n 1; }
dialog_shown() { xwininfo -root -tree 2>/dev/null | has_line '"Save Preset"'; }

# Polls CONDITION every 0.1 s while jalv runs, at most TRIES times; false with a message otherwise.
wait_for() { # what tries condition...
  local what=$1 tries=$2
  shift 2
  for _ in $(seq "$tries"); do
    "$@" && return 0
    kill -0 "$jalv" 2>/dev/null || { echo "jalv.gtk3 ended waiting for $what" >&2; return 1; }
    sleep 0.1
  done
  echo "no $what after $((tries / 10)) s" >&2
  return 1
}

check_jalv_editor() {
  own_display jalv_editor 140
  export HOME=$work/home # jalv saves its preset there
  probe=$build/tests/hosts/x11_editor_probe
  local origin="" x y before after turned=no symbol start_value dragged_value
  [ -x "$probe" ] || fail "x11_editor_probe is not built"
  symbol=$(port_symbol "Comp Rel")
  [ -n "$symbol" ] || fail "lv2info shows no port named Comp Rel"
  start_jalv_gtk
  start_printed() { start_value=$(awk -v s="$symbol" '$1 == s && $2 == "=" {print $3; exit}' "$work/jalv-gtk.log" 2>/dev/null); [ -n "$start_value" ]; }
  wait_for "jalv's starting value of $symbol" 600 start_printed ||
    { stop_jalv_gtk; cat "$work/jalv-gtk.log"; fail "jalv printed no starting value of $symbol"; }
  # The editor is the 800 x 550 window inside jalv's window "Zarn Stereo".
  editor_found() { origin=$("$probe" find "$stereo_name" 800 550 2> /dev/null); }
  wait_for "editor window" 600 editor_found || { stop_jalv_gtk; cat "$work/jalv-gtk.log"; fail "jalv.gtk3 showed no editor"; }
  read -r x y <<< "$origin"
  # A window not yet painted is black (one colour); the painted editor shows thousands. The first
  # frames, which light the whole editor, take their time on a busy machine: two minutes at most.
  painted() { [ "$("$probe" colours "$x" "$y" 800 550 2> /dev/null || echo 0)" -gt 1000 ]; }
  wait_for "painted editor" 1200 painted || { stop_jalv_gtk; fail "the editor was never painted"; }
  # The "Comp Rel" knob sits at (132, 150)-(172, 190) of the editor; a drag upwards turns it up. Its
  # picture is taken once it holds still (the same twice, 0.5 s apart).
  knob() { "$probe" sum $((x + 132)) $((y + 150)) 40 40 2> /dev/null; }
  local last=""
  for _ in $(seq 60); do
    before=$(knob) || before=""
    [ -n "$before" ] && [ "$before" = "$last" ] && break
    last=$before before=""
    sleep 0.5
  done
  [ -n "$before" ] || { stop_jalv_gtk; fail "the editor's picture did not settle"; }
  "$probe" shot "$build/tests/hosts/jalv_editor.png" || { stop_jalv_gtk; fail "no screenshot"; }
  "$probe" drag $((x + 152)) $((y + 170)) $((x + 152)) $((y + 110))
  # The turned knob shows within a few frames; on a busy machine they may take seconds.
  knob_turned() { after=$(knob) && [ "$after" != "$before" ]; }
  wait_for "new picture of the knob" 600 knob_turned && turned=yes
  "$probe" shot "$build/tests/hosts/jalv_editor_after_drag.png" || true
  # What the drag changed in the plug-in: the control port's value as jalv holds it and saves it.
  dragged_value=$(saved_port_value "$symbol") || dragged_value=""
  local alive=yes
  kill -0 "$jalv" 2>/dev/null || alive=no
  stop_jalv_gtk
  [ "$alive" = yes ] || { cat "$work/jalv-gtk.log"; fail "jalv.gtk3 did not keep running"; }
  [ "$turned" = yes ] || fail "the drag did not turn the knob"
  [ -n "$dragged_value" ] || fail "no value of $symbol saved after the drag"
  awk -v a="$start_value" -v b="$dragged_value" 'BEGIN {exit !(b > a + 0.05)}' ||
    fail "the drag took Comp Rel's port ($symbol) from $start_value to $dragged_value"
  echo "jalv.gtk3: the editor at ($x, $y); the drag turned the Comp Rel knob and its port ($symbol) from $start_value to $dragged_value"
}

# The samples of a WAV file, as raw 32-bit floats (whatever else its header holds).
samples_of() { sox -V1 -R "$1" -t raw -e floating-point -b 32 -; }

# A quarter second of silence or one frame of noise, 32-bit float.
write_short_wav() { # file rate channels silence|one-frame
  # The rate goes before -n: sox counts a length in frames at its input's rate.
  local format=(-V1 -R -r "$2" -c "$3" -n -b 32 -e floating-point "$1")
  case $4 in
    silence) sox "${format[@]}" trim 0 0.25 ;;
    one-frame) sox "${format[@]}" synth 1s whitenoise vol 0.5 ;;
  esac || fail "sox could not write $1"
  [ "$4" = silence ] || [ "$(soxi -s "$1")" = 1 ] || fail "$1 holds $(soxi -s "$1") frames, not one"
}

# The test input KIND (music, silence, one-frame) at RATE with CHANNELS, written once.
test_input() { # kind rate channels
  local file=$work/$1-$2-$3.wav
  if [ ! -f "$file" ]; then
    case $1 in
      music) "$tools/zarn_demo_audio" "$file" --rate "$2" --channels "$3" --seconds 0.5 ;;
      *) write_short_wav "$file" "$2" "$3" "$1" ;;
    esac
  fi
  echo "$file"
}

# The element GStreamer made of the plug-in whose name is NAME ("Zarn Stereo").
gst_element() { # name
  gst-inspect-1.0 2>/dev/null | awk -v name="$1" '$1 == "lv2:" {e = $2; sub(/:$/, "", e); $1 = $2 = ""; sub(/^ +/, "")
    if ($0 == name) print e}'
}

# Fails unless each program is installed.
need_programs() { # program...
  local program
  for program in "$@"; do
    command -v "$program" > /dev/null || fail "$program is missing (tools/setup.sh installs it)"
  done
}

check_gstreamer() {
  need_programs gst-inspect-1.0 gst-launch-1.0 lv2file lv2info sox soxi
  # The registry and anything else GStreamer keeps are the check's own: it scans LV2_PATH afresh.
  export HOME=$work/home GST_REGISTRY=$work/gst-registry.bin XDG_CACHE_HOME=$work/cache
  local mono stereo
  mono=$(gst_element "Zarn Mono")
  stereo=$(gst_element "Zarn Stereo")
  if [ -z "$mono" ] || [ -z "$stereo" ]; then
    # Why: GStreamer says so while it builds a registry (a fresh one).
    GST_REGISTRY=$work/why.bin GST_DEBUG=lv2:4 GST_DEBUG_NO_COLOR=1 gst-inspect-1.0 2>&1 | grep -i 'pelmar' |
      grep -v 'trying port' | tail -n 5 >&2 || true
    fail "gst-inspect-1.0 lists ${mono:-no Zarn Mono} and ${stereo:-no Zarn Stereo}"
  fi
  # A user finds a parameter's property by its name, as gst-inspect-1.0 or lv2info shows it.
  local enable gain
  enable=$(port_symbol "Out EQ Band Enable 3")
  gain=$(port_symbol "Out Band 3 Gain")
  [ -n "$enable" ] && [ -n "$gain" ] || fail "lv2info shows no Out EQ Band Enable 3 or Out Band 3 Gain"
  local name channels rate block kind input element uri split count=0
  while read -r name channels rate block kind; do
    input=$(test_input "$kind" "$rate" "$channels")
    element=$([ "$name" = mono ] && echo "$mono" || echo "$stereo")
    uri=$(plugin_uri "$name")
    split=()
    [ "$block" = whole ] || split=(! audiobuffersplit output-buffer-size=$((block * channels * 4)))
    host gst-launch-1.0 -q filesrc location="$input" ! wavparse ! audioconvert ! audio/x-raw,format=F32LE \
      "${split[@]}" ! "$element" "$enable=1" "$gain=0.85" ! audioconvert ! audio/x-raw,format=F32LE ! wavenc \
      ! filesink location="$work/gst.wav" > "$work/gst.log" 2>&1 ||
      { cat "$work/gst.log"; fail "gst-launch-1.0 $name $rate Hz, blocks of $block, $kind"; }
    local lv2file_block=()
    [ "$block" = whole ] || lv2file_block=(-b "$block")
    host lv2file "${lv2file_block[@]}" -p "$enable:1" -p "$gain:0.85" -i "$input" -o "$work/lv2file.wav" "$uri" \
      > "$work/lv2file.log" 2>&1 || { cat "$work/lv2file.log"; fail "lv2file $name $rate Hz, $kind"; }
    cmp -s <(samples_of "$work/gst.wav") <(samples_of "$work/lv2file.wav") ||
      fail "GStreamer's render of $name ($rate Hz, blocks of $block, $kind) differs from lv2file's"
    count=$((count + 1))
  done <<'CASES'
stereo 2 48000 24000 music
stereo 2 48000 7 music
mono 1 48000 1 music
stereo 2 8000 1 music
mono 1 8000 7 music
stereo 2 192000 24000 music
mono 1 192000 whole music
stereo 2 192000 7 silence
mono 1 8000 whole silence
stereo 2 8000 1 one-frame
mono 1 192000 whole one-frame
CASES
  echo "GStreamer: $mono and $stereo listed; $count renders with $enable=1 $gain=0.85 equal lv2file's, sample for sample"
}

# One line "symbol value" per control port of the plug-in, in port order: the value given as a
# symbol=value argument, else the port's default.
control_values() { # name symbol=value...
  local uri
  uri=$(plugin_uri "$1")
  shift
  lv2info "$uri" | awk -v changes="$*" 'BEGIN {n = split(changes, c, " "); for (i = 1; i <= n; i++) {split(c[i], kv, "="); set[kv[1]] = kv[2]}}
    /^\t\tSymbol:/ {symbol = $2} /^\t\tDefault:/ {print symbol, (symbol in set ? set[symbol] : $2)}'
}

check_ecasound() {
  need_programs ecasound lv2file lv2info sox soxi
  export HOME=$work/home
  mkdir -p "$HOME"
  local enable gain
  enable=$(port_symbol "Out EQ Band Enable 3")
  gain=$(port_symbol "Out Band 3 Gain")
  local name channels rate kind input uri symbol value values ports count=0
  while read -r name channels rate kind; do
    input=$(test_input "$kind" "$rate" "$channels")
    uri=$(plugin_uri "$name")
    values="" ports=()
    while read -r symbol value; do
      values+=",$value"
      ports+=(-p "$symbol:$value")
    done < <(control_values "$name" "$enable=1" "$gain=0.85")
    [ "${#ports[@]}" = 264 ] || fail "lv2info gives $((${#ports[@]} / 2)) control values of $name, expected 132"
    rm -f "$work/ecasound.wav"
    host ecasound -q -f:f32_le,"$channels","$rate" -i "$input" -o "$work/ecasound.wav" "-elv2:$uri$values" \
      > "$work/ecasound.log" 2>&1 || { cat "$work/ecasound.log"; fail "ecasound $name $rate Hz, $kind"; }
    host lv2file "${ports[@]}" -i "$input" -o "$work/lv2file.wav" "$uri" > "$work/lv2file.log" 2>&1 ||
      { cat "$work/lv2file.log"; fail "lv2file $name $rate Hz, $kind"; }
    [ -s "$work/ecasound.wav" ] || { cat "$work/ecasound.log"; fail "ecasound wrote nothing for $name $rate Hz, $kind"; }
    if [ "$kind" = music ]; then
      "$tools/zarn_wav_compare" "$work/lv2file.wav" "$work/ecasound.wav" --max-lag 0 --below 122 ||
        fail "ecasound's render of $name ($rate Hz) differs from lv2file's"
    else
      cmp -s <(samples_of "$work/ecasound.wav") <(samples_of "$work/lv2file.wav") ||
        fail "ecasound's render of $name ($rate Hz, $kind) differs from lv2file's"
    fi
    count=$((count + 1))
  done <<'CASES'
stereo 2 48000 music
mono 1 48000 music
stereo 2 8000 music
mono 1 192000 music
stereo 2 192000 silence
mono 1 8000 one-frame
CASES
  echo "ecasound: $count renders with all 132 values given equal lv2file's"
}

# Ardour's controls after the factory preset Master Rock, saved and reopened (stereo plug-in).
check_ardour_preset() {
  export HOME=$work/home
  write_ardour_config
  ZARN_PLUGIN_TYPE=LV2 ZARN_PLUGIN_NAME=$(plugin_uri stereo) check_ardour_preset_recall "$work/session"
  ZARN_PLUGIN_TYPE=LV2 ZARN_PLUGIN_NAME=$(plugin_uri stereo) check_ardour_preset_edit "$work/edit-session"
  ZARN_PLUGIN_TYPE=LV2 ZARN_PLUGIN_NAME=$(plugin_uri stereo) check_ardour_user_presets "$work/user-session"
}

case $check in
  bundle) check_bundle ;;
  lv2info) check_lv2info ;;
  lv2file) check_lv2file ;;
  lv2file_presets) check_lv2file_presets ;;
  jalv) check_jalv ;;
  jalv_gtk) check_jalv_gtk ;;
  jalv_editor) check_jalv_editor ;;
  ardour_preset) check_ardour_preset ;;
  gstreamer) check_gstreamer ;;
  ecasound) check_ecasound ;;
  *) fail "unknown check $check" ;;
esac
