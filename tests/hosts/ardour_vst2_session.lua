-- Run by ardour7-lua (headless Ardour) from vst2_hosts.sh: a session on the dummy backend with a
-- stereo track through the VST2 plug-in Zarn, fed by the backend's sine generator.
--   0. report how many of the plug-in's controls have names of their own;
--   1. play one second and report the track's output level;
--   2. mute the plug-in's wet path and report the level again: the sound really passes the plug-in;
--   3. set Input Gain to 0.3, save, close, reload: report what came back, play on, save again.
-- Every result is one line "key value" on stdout, checked by the shell script.
local dir = assert(os.getenv("ZARN_SESSION_DIR"))

-- Rolls until the transport has played that much more audio (ardour_play.lua); the session reloaded
-- below is another one, so it is the current Session each time.
local play_session = dofile(assert(os.getenv("ZARN_HOST_SCRIPTS")) .. "/ardour_play.lua")
local function play(seconds)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  play_session(Session, seconds)
end

local function first_plugin()
  for route in Session:get_routes():iter() do
    local proc = route:nth_plugin(0)
    if not proc:isnil() then return route, proc end
  end
  error("no plug-in in the session")
end

local backend = assert(AudioEngine:set_backend("None (Dummy)", "", ""))
backend:set_device_name("Sine Wave")
assert(create_session(dir, "zarn", 48000), "no session")

local track = Session:new_audio_track(2, 2, nil, 1, "Zarn", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
local proc = ARDOUR.LuaAPI.new_plugin(Session, "Zarn", ARDOUR.PluginType.LXVST, "")
assert(not proc:isnil(), "Zarn is not among the LXVST plug-ins")
assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "the track refused the plug-in")
print("latency " .. proc:signal_latency())
-- Ardour names its controls after the plug-in's parameters: each of its own (a band's number in
-- every band parameter's name).
local plugin, labels, distinct = proc:to_insert():plugin(0), {}, 0
for i = 0, plugin:parameter_count() - 1 do
  local label = plugin:parameter_label(i)
  if not labels[label] then distinct = distinct + 1 end
  labels[label] = true
end
print("distinct_labels " .. distinct .. " of " .. plugin:parameter_count())
print("label_23 " .. plugin:parameter_label(23))

play(1.0)
print("level " .. track:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak))
ARDOUR.LuaAPI.set_processor_param(proc, 1, 0) -- Wet Gain to silence; Dry Gain is silent already
play(2.0)
print("muted " .. track:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak))
ARDOUR.LuaAPI.set_processor_param(proc, 1, 0.5)

ARDOUR.LuaAPI.set_processor_param(proc, 0, 0.3)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
assert(Session:save_state("", false, false, false, false, false) == 0, "save failed")
close_session()

assert(load_session(dir, "zarn"), "reload failed")
local route, restored = first_plugin()
print("restored " .. restored:name() .. " " .. string.format("%.4f", ARDOUR.LuaAPI.get_processor_param(restored, 0)))
play(0.5)
print("level_after_reload " .. route:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak))
assert(Session:save_state("resaved", false, false, false, false, false) == 0, "second save failed")
close_session()
print("done")
