-- Run by ardour7-lua (headless Ardour) from host_tools.sh's preset check, twice. First
-- (ZARN_REOPEN unset): a session on the dummy backend with a stereo track through Zarn
-- (ZARN_PLUGIN_TYPE: VST3, LXVST or LV2; the plug-in's name or, where two share it, its URI in
-- ZARN_PLUGIN_NAME, "Zarn" by default), whose factory preset "Master Rock" is loaded the way Ardour's
-- preset menu does it; then the session is saved. Second (ZARN_REOPEN=1): the saved session is
-- reopened as it is. Each run prints "<prefix><label> <value>" for the two controls the shell script
-- checks, as Ardour reads them (prefix "reopened_" in the second run), then "done". The shell script
-- runs it under a timeout: a host that waits on itself inside load_preset fails instead of hanging.
local dir = assert(os.getenv("ZARN_SESSION_DIR"))
local reopen = os.getenv("ZARN_REOPEN") == "1"
assert(AudioEngine:set_backend("None (Dummy)", "", ""))

local proc
if reopen then
  assert(load_session(dir, "zarn"), "reopening failed")
  for route in Session:get_routes():iter() do
    if not route:nth_plugin(0):isnil() then proc = route:nth_plugin(0) end
  end
  assert(proc, "no plug-in in the reopened session")
else
  local kind = ({VST3 = ARDOUR.PluginType.VST3, LXVST = ARDOUR.PluginType.LXVST,
                 LV2 = ARDOUR.PluginType.LV2})[os.getenv("ZARN_PLUGIN_TYPE")]
  assert(kind, "ZARN_PLUGIN_TYPE must be VST3, LXVST or LV2")
  assert(create_session(dir, "zarn", 48000), "no session")
  local track = Session:new_audio_track(2, 2, nil, 1, "Zarn", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true):front()
  proc = ARDOUR.LuaAPI.new_plugin(Session, os.getenv("ZARN_PLUGIN_NAME") or "Zarn", kind, "")
  assert(not proc:isnil(), "Ardour does not find Zarn")
  assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "the track refused the plug-in")
end
local plugin = proc:to_insert():plugin(0)

-- Ardour numbers the controls its own way per format: find them by label.
local function control(label)
  for i = 0, plugin:parameter_count() - 1 do
    if plugin:parameter_label(i) == label then return i end
  end
  error("no control " .. label)
end

ARDOUR.LuaAPI.usleep(200000) -- the engine runs the plug-in meanwhile
if not reopen then
  local preset = plugin:preset_by_label("Master Rock")
  assert(preset, "no preset Master Rock")
  assert(plugin:load_preset(preset), "load_preset failed")
  ARDOUR.LuaAPI.usleep(300000) -- a few process calls after the switch
end
for _, label in ipairs({"Atk Hi", "Comp Rel"}) do
  print((reopen and "reopened_" or "") .. label:gsub(" ", "_") .. " " ..
        string.format("%.4f", ARDOUR.LuaAPI.get_processor_param(proc, control(label), true)))
end
if not reopen then
  assert(Session:save_state("", false, false, false, false, false) == 0, "save failed")
end
close_session()
print("done")
