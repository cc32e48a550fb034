#!/usr/bin/env bash
# Runs the built VST 3 bundle in Ardour 7 (Debian's ardour), the real host on this machine.
# Usage: vst3_hosts.sh CHECK BUILD_DIR
#   bundle   the library exports exactly its seven symbols
#   scanner  ardour-vst3-scanner indexes the bundle: name, vendor, category, version and buses
#   ardour   ardour7-lua on the dummy backend: a track with a noise generator into Zarn rolls, a
#            parameter is changed and the session saved; a second Ardour process reloads the
#            session and finds the plug-in with the changed value and its latency
#   preset   ardour7-lua loads the factory preset "Master Rock" as Ardour's preset menu does
#            (set_program: setParamNormalized of the preset selector, under Ardour's own lock) and
#            saves: it returns in bounded time, Ardour reads the preset's values back, and the
#            session holds them as the plug-in's port values and as Ardour's own controls (the
#            plug-in's notifier tells Ardour after its call; headless Ardour has no run loop). A
#            second Ardour process reopens the session, finds its controls there, switches presets a
#            hundred times while the transport rolls, the last one Master Rock, and saves again.
#            Then user presets (ardour_user_presets.sh): saved, Reset Plugin, loaded again, alone,
#            over Master Rock and after it, inactive and in a burst, give back every value.
# Ardour sees only this bundle (its VST 3 path) and keeps everything under a private HOME.
set -euo pipefail

check=$1
build=$(cd "$2" && pwd)
bundle=$build/vst3/Zarn.vst3
source "$(dirname "$0")/host_tools.sh"
source "$(dirname "$0")/ardour_user_presets.sh"
export HOME=$work/home
ardour_lib=/usr/lib/ardour7


check_bundle() {
  local exports
  exports=$(nm -D --defined-only "$bundle/Contents/x86_64-linux/Zarn.so" | awk '$2 == "T" {print $3}' | sort | tr '\n' ' ')
  [ "$exports" = "ExitDll GetPluginFactory InitDll ModuleEntry ModuleExit bundleEntry bundleExit " ] ||
    fail "exports: $exports"
  echo "exports: $exports"
}

scan() {
  [ -x "$ardour_lib/ardour-vst3-scanner" ] || fail "ardour-vst3-scanner is missing (Debian package ardour)"
  LD_LIBRARY_PATH=$ardour_lib "$ardour_lib/ardour-vst3-scanner" -f -v "$bundle" > "$work/scan.log" 2>&1 ||
    { cat "$work/scan.log"; fail "the scanner rejects the bundle"; }
}

check_scanner() {
  scan
  local info
  info=$(grep '<VST3Info ' "$work/scan.log") || { cat "$work/scan.log"; fail "no plug-in indexed"; }
  echo "$info"
  for field in 'uid="92BA200BE00C45B16472714D31357340"' 'name="Zarn"' 'vendor="Pelmar"' \
               'category="Fx|Dynamics"' 'version="1.0.1"' 'n_inputs="2"' 'n_outputs="2"' \
               'n_midi_inputs="0"' 'n_midi_outputs="0"'; do
    grep -qF "$field" <<< "$info" || fail "the index lacks $field"
  done
}

ardour_lua() { # script
  command -v ardour7-lua > /dev/null || fail "ardour7-lua is missing (Debian package ardour)"
  run_while_progressing "$1.log" ardour7-lua "$1" ||
    { show_logs "$1.log"; fail "ardour7-lua $(basename "$1")"; }
  grep '^zarn:' "$1.log" || true
}

check_ardour() {
  write_ardour_config "plugin-path-vst3=$build/vst3"
  scan # Ardour reads its plug-in index; the scanner writes it under HOME
  local session=$work/session
  cat > "$work/play.lua" <<LUA
AudioEngine:set_backend("None (Dummy)", "", "")
local s = create_session("$session", "zarn", 48000)
assert(s, "no session")
local track = s:new_audio_track(2, 2, nil, 1, "Zarn Track", ARDOUR.PresentationInfo.max_order,
                                ARDOUR.TrackMode.Normal, true, false):front()
local noise = ARDOUR.LuaAPI.new_plugin(s, "ACE Noise", ARDOUR.PluginType.Lua, "")
assert(not noise:isnil(), "no noise generator")
track:add_processor_by_index(noise, 0, nil, true)
local zarn = ARDOUR.LuaAPI.new_plugin(s, "Zarn", ARDOUR.PluginType.VST3, "")
assert(not zarn:isnil(), "Ardour does not find Zarn")
assert(track:add_processor_by_index(zarn, 1, nil, true) == 0, "Ardour cannot insert Zarn")
local plugin = zarn:to_insert():plugin(0)
assert(plugin:parameter_label(3) == "Dry Gain", "parameter 3 is " .. plugin:parameter_label(3))
assert(ARDOUR.LuaAPI.set_processor_param(zarn, 3, 0.75), "cannot set Dry Gain")
s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
-- 1.5 s of audio; a busy machine may take longer to play it (at most 20 s).
for _ = 1, 400 do
  if s:transport_sample() >= 72000 then break end
  ARDOUR.LuaAPI.usleep(50000)
end
local level = track:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak)
print("zarn: rolled to sample " .. s:transport_sample() .. ", output peak " .. level .. " dB")
assert(s:transport_sample() > 24000, "the transport did not roll")
assert(level > -60 and level < 20, "no sound through the track")
s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(300000)
assert(s:save_state("", false, false, false, false, false) == 0, "save failed")
close_session()
LUA
  cat > "$work/reload.lua" <<LUA
AudioEngine:set_backend("None (Dummy)", "", "")
local s = load_session("$session", "zarn")
assert(s, "the session does not load")
local zarn = s:route_by_name("Zarn Track"):nth_plugin(1)
assert(not zarn:isnil() and zarn:name() == "Zarn", "Zarn is not in the reloaded session")
local value = ARDOUR.LuaAPI.get_processor_param(zarn, 3, true)
local latency = zarn:signal_latency()
print("zarn: reloaded, Dry Gain " .. value .. ", latency " .. latency)
assert(math.abs(value - 0.75) < 1e-6, "Dry Gain came back as " .. value)
assert(latency == 2592, "latency " .. latency)
s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
for _ = 1, 400 do -- at most 20 s
  if s:transport_sample() >= 24000 then break end
  ARDOUR.LuaAPI.usleep(50000)
end
assert(s:transport_sample() > 0, "the reloaded session does not roll")
close_session()
LUA
  ardour_lua "$work/play.lua"
  ardour_lua "$work/reload.lua"
}

# The value that a saved session gives the attribute of the element that carries `key`.
session_value() { # file element key attribute
  grep -o "<$2 [^>]*$3[^>]*>" "$1" | grep -o " $4=\"[^\"]*\"" | head -1 | cut -d'"' -f2
}

check_preset() {
  write_ardour_config "plugin-path-vst3=$build/vst3"
  scan
  ZARN_PLUGIN_TYPE=VST3 check_ardour_preset_recall "$work/session"
  local log file=$work/session/zarn.ardour atk rel
  saved_preset_ok "$file"

  log=$work/switches.log
  cat > "$work/switches.lua" <<LUA
assert(AudioEngine:set_backend("None (Dummy)", "", ""))
local s = assert(load_session("$work/session", "zarn"), "the session does not load")
local proc = s:route_by_name("Zarn"):nth_plugin(0)
assert(not proc:isnil(), "Zarn is not in the reopened session")
local plugin = proc:to_insert():plugin(0)
-- Ardour's own control of the plug-in's parameter with that label.
local function control_value(label)
  for i = 0, plugin:parameter_count() - 1 do
    if plugin:parameter_label(i) == label then
      local parameter = Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, plugin:nth_parameter(i, true))
      return proc:to_automatable():automation_control(parameter, false):get_value()
    end
  end
  error("no control " .. label)
end
local function show(when)
  for _, label in ipairs({"Atk Hi", "Comp Rel"}) do
    print(when .. " " .. label:gsub(" ", "_") .. " " .. string.format("%.4f", control_value(label)))
  end
end
show("reopened")
local presets = {}
for _, name in ipairs({"Default", "Master Smooth", "Vocal Fast", "Densify", "Master Rock"}) do
  presets[#presets + 1] = assert(plugin:preset_by_label(name), "no preset " .. name)
end
s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(300000)
for i = 1, 100 do
  assert(plugin:load_preset(presets[(i - 1) % #presets + 1]), "load_preset failed")
  ARDOUR.LuaAPI.usleep(20000)
end
assert(s:transport_rolling() and s:transport_sample() > 48000, "the transport did not roll")
s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
-- The plug-in tells Ardour once Ardour's calls into it quiet down, which under load takes longer than
-- any fixed pause: Ardour's controls are read once they reach Master Rock, or after 10 s.
local function at_master_rock()
  return math.abs(control_value("Atk Hi") - 0.0948) < 1e-4 and math.abs(control_value("Comp Rel") - 0.7375) < 1e-4
end
local waited = 0
while not at_master_rock() and waited < 10000 do
  ARDOUR.LuaAPI.usleep(50000)
  waited = waited + 50
end
print("zarn: Ardour's controls settled " .. waited .. " ms after the transport stopped")
show("switched")
assert(s:save_state("", false, false, false, false, false) == 0, "save failed")
close_session()
print("done")
LUA
  run_ardour_script "$work/switches.lua" "$log" "the reopened session's preset switches"
  grep '^zarn:' "$log" || true
  local when
  for when in reopened switched; do
    atk=$(awk -v w=$when '$1 == w && $2 == "Atk_Hi" {print $3}' "$log")
    rel=$(awk -v w=$when '$1 == w && $2 == "Comp_Rel" {print $3}' "$log")
    preset_values_ok "$atk" "$rel" || fail "Ardour's controls hold Atk Hi $atk, Comp Rel $rel ($when)"
  done
  saved_preset_ok "$file"
  echo "ardour7-lua: reopened with its controls at Master Rock; 100 switches while rolling, saved again"
  ZARN_PLUGIN_TYPE=VST3 check_ardour_preset_edit "$work/edit-session"
  local wet
  wet=$(sed -n '/<Processor [^>]*type="vst3"/,/<\/Processor>/p' "$work/edit-session/zarn.ardour" |
        grep -o '<Port id="1" [^>]*>' | grep -o ' value="[^"]*"' | head -1 | cut -d'"' -f2)
  awk -v v="$wet" 'BEGIN {exit !(v > 0.0999 && v < 0.1001)}' || fail "the session saves the plug-in's Wet Gain '$wet'"
  ZARN_PLUGIN_TYPE=VST3 check_ardour_user_presets "$work/user-session"
}

# Master Rock's values in a saved session: the plug-in's own (its ports) and Ardour's controls.
saved_preset_ok() { # file
  local atk rel
  atk=$(session_value "$1" Port 'id="9"' value) rel=$(session_value "$1" Port 'id="10"' value)
  preset_values_ok "$atk" "$rel" || fail "the session saves the plug-in's Atk Hi $atk, Comp Rel $rel"
  atk=$(session_controllable "$1" "Atk Hi") rel=$(session_controllable "$1" "Comp Rel")
  preset_values_ok "$atk" "$rel" || fail "the session saves Ardour's controls Atk Hi $atk, Comp Rel $rel"
}

"check_$check"
