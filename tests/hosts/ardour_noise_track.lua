-- Loaded by the Ardour session scripts (dofile, from ZARN_HOST_SCRIPTS): a new session in
-- ZARN_SESSION_DIR on the dummy backend, with a stereo track "Zarn" that plays a noise generator into
-- the plug-in (ZARN_PLUGIN_TYPE: VST3, LXVST or LV2; ZARN_PLUGIN_NAME as in ardour_preset_session.lua).
-- Returns the session, the track, the plug-in's processor, the plug-in, level() and play(seconds).
-- Both measure by the session's own sample position, not by the clock: a busy machine may run the
-- engine's cycles late and in bursts.
--   play(seconds)  returns once the transport has played that much more audio (the plug-in has run
--                  over it); fails once the position has not moved for 30 s (the engine stalled).
--   level()        the track's loudest peak (dB) over one second of audio that starts 0.6 s after
--                  the call, when every edit made before the call is heard in full: it has gone
--                  through the plug-in's latency (54 ms) and its gain ramp (a time constant of 4001
--                  frames, 83 ms at 48 kHz: 0.6 s brings a step of 42 dB within about 1 dB).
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
local play_session = dofile(assert(os.getenv("ZARN_HOST_SCRIPTS")) .. "/ardour_play.lua")
local function play(seconds) play_session(s, seconds) end
local function level()
  local meter = track:peak_meter()
  play(0.6)
  -- The engine clears the meter's maximum at the start of its next cycle: it then holds the loudest
  -- peak of the cycles played from there on.
  meter:reset_max()
  play(1.0)
  return meter:meter_level(0, ARDOUR.MeterType.MeterMaxPeak)
end
return s, track, proc, proc:to_insert():plugin(0), level, play
