-- Loaded by the Ardour session scripts (dofile, from ZARN_HOST_SCRIPTS): a new session in
-- ZARN_SESSION_DIR on the dummy backend, with a stereo track "Zarn" that plays a noise generator into
-- the plug-in (ZARN_PLUGIN_TYPE: VST3, LXVST or LV2; ZARN_PLUGIN_NAME as in ardour_preset_session.lua).
-- Returns the session, the track, the plug-in's processor, the plug-in, and level(): the track's
-- loudest peak over a second, read every 50 ms from 0.3 s on.
local dir = assert(os.getenv("ZARN_SESSION_DIR"))
assert(AudioEngine:set_backend("None (Dummy)", "", ""))
local kind = ({VST3 = ARDOUR.PluginType.VST3, LXVST = ARDOUR.PluginType.LXVST,
               LV2 = ARDOUR.PluginType.LV2})[os.getenv("ZARN_PLUGIN_TYPE")]
assert(kind, "ZARN_PLUGIN_TYPE must be VST3, LXVST or LV2")
local s = assert(create_session(dir, "zarn", 48000), "no session")
-- The track by name: the list new_audio_track returns holds it only until Lua collects the list.
s:new_audio_track(2, 2, nil, 1, "Zarn", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local track = s:route_by_name("Zarn")
assert(not track:isnil(), "no track")
local noise = ARDOUR.LuaAPI.new_plugin(s, "ACE Noise", ARDOUR.PluginType.Lua, "")
assert(not noise:isnil(), "no noise generator")
assert(track:add_processor_by_index(noise, 0, nil, true) == 0, "the track refused the noise generator")
local proc = ARDOUR.LuaAPI.new_plugin(s, os.getenv("ZARN_PLUGIN_NAME") or "Zarn", kind, "")
assert(not proc:isnil(), "Ardour does not find Zarn")
assert(track:add_processor_by_index(proc, 1, nil, true) == 0, "the track refused the plug-in")
-- The meter shows each cycle's own peak (no falloff from louder cycles before).
ARDOUR.config():set_meter_falloff(1000)
local function level()
  ARDOUR.LuaAPI.usleep(300000)
  local loudest = -math.huge
  for _ = 1, 20 do
    ARDOUR.LuaAPI.usleep(50000)
    loudest = math.max(loudest, track:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak))
  end
  return loudest
end
return s, track, proc, proc:to_insert():plugin(0), level
