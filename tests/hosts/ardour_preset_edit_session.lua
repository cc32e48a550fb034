-- Run by ardour7-lua (headless Ardour) from host_tools.sh's preset-edit check: a value the user sets
-- after choosing a factory preset stands, in Ardour's own controls, in what the plug-in plays and in
-- the saved session. A stereo track with a noise generator into Zarn (ZARN_PLUGIN_TYPE: VST3, LXVST or
-- LV2; ZARN_PLUGIN_NAME as in ardour_preset_session.lua) rolls on the dummy backend. For each flow the
-- script loads "Default", then "Master Rock" as Ardour's preset menu does, and sets Wet Gain to 0.1
-- (-56 dB where the preset has 0 dB and no dry signal):
--   back      the plug-in deactivated, Master Rock chosen and, 0.7 s later, Makeup set back to its
--             value before the choice (printed as "back makeup <before> <after>", after playing)
--   inactive  the plug-in deactivated (no process calls) around the choice and the edit
--   soon      as inactive, the edit 5 ms after the choice
--   twentyms  as inactive, the edit 20 ms after the choice
--             (each once Ardour's controls show the preset at that moment: a busy machine may
--             delay the plug-in's word by more, and then the flow starts again, three times at most;
--             it prints "<flow> heard <attempt>", or "<flow> unheard")
--   late      as inactive, the edit 0.47 s after the choice
--   burst     the choice and the edit in one go while the plug-in runs
-- Each flow starts from Master Rock as the factory made it (VST2's program bank keeps edits in the
-- program they were made in). It prints "<flow> control <value>" (Ardour's control) and "<flow> level <dB>" (the
-- track's peak over a second of the audio played once the edit is heard in full, counted in the
-- session's own samples), "preset level <dB>" for Master Rock alone, then saves and prints "done".
-- First, while rolling, twenty presets are chosen 60 ms apart, ending on Master Rock: it prints
-- "twenty differ <n>", the number of Ardour's controls that then differ from Master Rock's own
-- (of the "controls <n>" it printed first).
local s, track, proc, plugin, level, play = dofile(assert(os.getenv("ZARN_HOST_SCRIPTS")) .. "/ardour_noise_track.lua")

-- Ardour's own control of the plug-in's i-th parameter, as its generic window uses it.
local function control_at(i)
  local parameter = Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, plugin:nth_parameter(i, true))
  return proc:to_automatable():automation_control(parameter, false)
end
-- The control of the parameter with that label.
local function control(label)
  for i = 0, plugin:parameter_count() - 1 do
    if plugin:parameter_label(i) == label then
      return control_at(i)
    end
  end
  error("no control " .. label)
end
local wet, makeup = control("Wet Gain"), control("Makeup")
local presets = {}
for _, name in ipairs({"Default", "Master Rock"}) do
  presets[name] = assert(plugin:preset_by_label(name), "no preset " .. name)
end


local function choose(name)
  assert(plugin:load_preset(presets[name]), "load_preset " .. name .. " failed")
end

-- Every one of Ardour's controls of the plug-in, by parameter, and how many there are.
local function controls()
  local values, count = {}, 0
  for i = 0, plugin:parameter_count() - 1 do
    local c = control_at(i)
    if not c:isnil() then
      values[i] = c:get_value()
      count = count + 1
    end
  end
  return values, count
end

s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
play(0.3)
choose("Master Rock")
print("preset level " .. string.format("%.1f", level()))
local factory_wet, factory_makeup = wet:get_value(), makeup:get_value()
local master_rock, count = controls()
print("controls " .. count)

-- Twenty choices in a row while rolling, the last Master Rock: Ardour's controls end on it, whole.
local names = {"Default", "Over The Top", "Master Smooth", "Master Hard", "Master EDM", "Vocal Slow", "Vocal Fast",
               "HF Density", "LF Density", "Linear EQ", "Low End Control", "Densify"}
for i = 1, 19 do
  local name = names[(i - 1) % #names + 1]
  presets[name] = presets[name] or assert(plugin:preset_by_label(name), "no preset " .. name)
  choose(name)
  ARDOUR.LuaAPI.usleep(60000)
end
choose("Master Rock")
play(0.5)
local differ = 0
for i, value in pairs(controls()) do
  if math.abs(value - master_rock[i]) > 1e-4 then
    differ = differ + 1
    print("twenty " .. plugin:parameter_label(i) .. " " .. string.format("%.4f %.4f", value, master_rock[i]))
  end
end
print("twenty differ " .. differ)

-- Deactivated from here: Ardour deactivates from its process thread, so the call is let land.
local function deactivate()
  proc:deactivate()
  ARDOUR.LuaAPI.usleep(200000)
end

-- The edit `delay` microseconds after the choice, the plug-in inactive, once Ardour has heard of it.
local function edit_after(flow, delay)
  for attempt = 1, 3 do
    deactivate()
    choose("Master Rock")
    ARDOUR.LuaAPI.usleep(delay)
    if math.abs(makeup:get_value() - factory_makeup) < 1e-4 then
      print(flow .. " heard " .. attempt)
      wet:set_value(0.1, PBD.GroupControlDisposition.NoGroup)
      ARDOUR.LuaAPI.usleep(200000)
      proc:activate()
      return
    end
    proc:activate()
    choose("Default")
    play(0.2)
  end
  print(flow .. " unheard")
end

local flows = {
  back = function()
    local before = makeup:get_value()
    deactivate()
    choose("Master Rock")
    ARDOUR.LuaAPI.usleep(700000)
    makeup:set_value(before, PBD.GroupControlDisposition.NoGroup)
    proc:activate()
    play(1.0)
    print("back makeup " .. string.format("%.4f %.4f", before, makeup:get_value()))
  end,
  late = function()
    deactivate()
    choose("Master Rock")
    ARDOUR.LuaAPI.usleep(470000)
    wet:set_value(0.1, PBD.GroupControlDisposition.NoGroup)
    ARDOUR.LuaAPI.usleep(300000)
    proc:activate()
  end,
  soon = function() edit_after("soon", 5000) end,
  twentyms = function() edit_after("twentyms", 20000) end,
  inactive = function()
    proc:deactivate()
    choose("Master Rock")
    wet:set_value(0.1, PBD.GroupControlDisposition.NoGroup)
    ARDOUR.LuaAPI.usleep(200000)
    proc:activate()
  end,
  burst = function()
    choose("Master Rock")
    wet:set_value(0.1, PBD.GroupControlDisposition.NoGroup)
  end,
}
for _, flow in ipairs({"back", "inactive", "soon", "twentyms", "late", "burst"}) do
  -- Master Rock back as the factory made it, then Default.
  choose("Master Rock")
  wet:set_value(factory_wet, PBD.GroupControlDisposition.NoGroup)
  makeup:set_value(factory_makeup, PBD.GroupControlDisposition.NoGroup)
  play(0.2)
  choose("Default")
  play(0.3)
  flows[flow]()
  local heard = level()
  print(flow .. " control " .. string.format("%.4f", wet:get_value()))
  print(flow .. " level " .. string.format("%.1f", heard))
end
assert(s:transport_rolling(), "the transport stopped")
s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(200000)
assert(s:save_state("", false, false, false, false, false) == 0, "save failed")
close_session()
print("done")
