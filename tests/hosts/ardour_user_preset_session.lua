-- Run by ardour7-lua (headless Ardour) from ardour_user_presets.sh's check: a user preset saved in
-- Ardour and loaded again gives back every value it holds, in Ardour's own controls, in what the
-- plug-in plays and in the saved session. A stereo track with a noise generator into Zarn
-- (ZARN_PLUGIN_TYPE: VST3, LXVST or LV2; ZARN_PLUGIN_NAME as in ardour_preset_session.lua) rolls on
-- the dummy backend through four flows:
--   user      eight controls of different kinds set by hand (gains, a stepped control, switches, a
--             logarithmic, a linear and an equaliser control) are saved as the user preset "U"
--             (Ardour's "Save Preset"); "Reset Plugin"; U is loaded from the preset menu
--   rock      the factory preset "Master Rock", four of its values edited, saved as the user preset
--             "Rock Edit"; "Reset Plugin"; Rock Edit is loaded
--   inactive  from "Default": "Master Rock" then U with the plug-in deactivated around both (no
--             process calls between them), then activated
--   burst     from "Default": "Master Rock" then U in one go while the track runs
--   factory   "Master Rock", then "Rock Edit" (saved over it), then "Master Rock" again: compared
--             with Master Rock as the factory made it (VST 3 lists it as a factory preset; the shell
--             script checks it there and only notes it in the other formats)
-- Before the first two flows save their preset, the session is saved as the snapshot "<flow>-set"
-- (the values as set by hand); after each flow's last load it is saved as the snapshot "<flow>".
-- The script prints, per flow:
--   "<flow> settled <ms>"     how long Ardour's controls took to reach the preset's values (at most
--                             10 s, then they are compared as they are)
--   "<flow> differs <label>#<id> control <value> plugin <value> want <value>"  for each control that
--                             does not hold the preset's value once the level was heard (Ardour's
--                             control, the plug-in's value as Ardour reads it)
--   "<flow> compared <n>"     the number of Ardour's controls compared
--   "<flow> level <dB>"       the track's peak with the preset loaded
-- and "<name> level <dB>" for the values set by hand (user-set, rock-set), after "Reset Plugin"
-- (reset) and for Master Rock alone (rock-alone), then "done". The shell script compares the
-- snapshots with the "-set" ones. Every wait is for a condition, bounded generously.
local s, track, proc, plugin, level, play = dofile(assert(os.getenv("ZARN_HOST_SCRIPTS")) .. "/ardour_noise_track.lua")
local insert = proc:to_insert()

-- Each of Ardour's controls of the plug-in's input parameters, as its generic window uses them.
local controls = {}
for i = 0, plugin:parameter_count() - 1 do
  local id, args = plugin:nth_parameter(i, true)
  if args[2] and plugin:parameter_is_input(id) and plugin:parameter_is_control(id) then
    local parameter = Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, id)
    local ac = proc:to_automatable():automation_control(parameter, false)
    if not ac:isnil() then
      controls[#controls + 1] = {index = i, id = id, label = plugin:parameter_label(i), ac = ac}
    end
  end
end
assert(#controls >= 112, "Ardour shows " .. #controls .. " controls")
-- The first control with that label (the equaliser bands' labels repeat).
local function control(label)
  for _, c in ipairs(controls) do
    if c.label == label then return c end
  end
  error("no control " .. label)
end
local function set(values)
  for _, v in ipairs(values) do
    control(v[1]).ac:set_value(v[2], PBD.GroupControlDisposition.NoGroup)
  end
end
-- Ardour's controls as they are now, by parameter id.
local function current()
  local values = {}
  for _, c in ipairs(controls) do values[c.id] = c.ac:get_value() end
  return values
end
local function close(a, b) return math.abs(a - b) <= 1e-6 end
-- The controls that do not hold want, in Ardour's control or in the plug-in's value as Ardour reads it.
local function differences(want)
  local found = {}
  for _, c in ipairs(controls) do
    local value = c.ac:get_value()
    local played = ARDOUR.LuaAPI.get_processor_param(proc, c.index, true)
    if not close(value, want[c.id]) or not close(played, want[c.id]) then
      found[#found + 1] = string.format("%s#%d control %.6f plugin %.6f want %.6f",
                                        c.label:gsub(" ", "_"), c.id, value, played, want[c.id])
    end
  end
  return found
end
-- Waits until Ardour's controls hold want (the plug-in may tell Ardour after its call returns),
-- for at most 10 s; returns the milliseconds waited.
local function settle(want)
  local waited = 0
  while #differences(want) > 0 and waited < 10000 do
    ARDOUR.LuaAPI.usleep(50000)
    waited = waited + 50
  end
  return waited
end

local function show_level(name, dB) print(name .. " level " .. string.format("%.1f", dB)) end
local function snapshot(name)
  assert(s:save_state(name, false, false, false, false, false) == 0, "saving " .. name .. " failed")
end
local function choose(name)
  local preset = plugin:preset_by_label(name)
  assert(preset, "no preset " .. name)
  assert(plugin:load_preset(preset), "load_preset " .. name .. " failed")
end
-- Ardour's "Save Preset": the values as set by hand, settled and heard, are the snapshot
-- "<flow>-set"; then the preset is saved. Returns the values.
local function save_user_preset(flow, name)
  local want = current()
  play(0.2) -- a few process calls with the values
  show_level(flow .. "-set", level())
  snapshot(flow .. "-set")
  local preset = plugin:save_preset(name)
  assert(preset and preset.valid and preset.user, "save_preset " .. name .. " failed")
  return want
end
-- "Reset Plugin": every control back to its default, heard.
local function reset()
  assert(insert:reset_parameters_to_default(), "reset_parameters_to_default failed")
  local defaults = current()
  assert(close(defaults[control("Wet Gain").id], 0.5011872), "Reset Plugin left Wet Gain at " ..
         defaults[control("Wet Gain").id])
  show_level("reset", level())
end
-- The flow's end: Ardour's controls settle at want, the level is heard, Ardour's controls are
-- compared with want, the snapshot saved.
local function finish(flow, want)
  print(flow .. " settled " .. settle(want))
  show_level(flow, level())
  -- Compared once the plug-in has run a while: a late change would show.
  for _, line in ipairs(differences(want)) do print(flow .. " differs " .. line) end
  print(flow .. " compared " .. #controls)
  snapshot(flow)
end

s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
play(0.3)

-- user: a user preset alone.
set({{"Input Gain", 0.35}, {"Wet Gain", 0.2}, {"Selectivity", 0.8}, {"Comp Enable", 0},
     {"Expand Enable", 1}, {"Comp Ratio", 0.7}, {"Exp Thr", 0.6}, {"SC EQ Band Enable 3", 1}})
local u = save_user_preset("user", "U")
reset()
choose("U")
finish("user", u)

-- rock: a user preset saved over a factory preset.
choose("Master Rock")
show_level("rock-alone", level())
local rock_factory = current()
set({{"Wet Gain", 0.15}, {"Comp Rel", 0.3}, {"Selectivity", 0.2}, {"Stereo Link", 0.4}})
local rock = save_user_preset("rock", "Rock Edit")
reset()
choose("Rock Edit")
finish("rock", rock)

-- inactive and burst: a factory preset then a user preset.
local flows = {
  inactive = function()
    proc:deactivate()
    choose("Master Rock")
    choose("U")
    ARDOUR.LuaAPI.usleep(200000)
    proc:activate()
  end,
  burst = function()
    choose("Master Rock")
    choose("U")
  end,
}
for _, flow in ipairs({"inactive", "burst"}) do
  choose("Default")
  play(0.3)
  flows[flow]()
  finish(flow, u)
end

-- factory: a factory preset chosen again after a user preset saved over it.
choose("Master Rock")
play(0.2)
choose("Rock Edit")
print("factory edit settled " .. settle(rock))
choose("Master Rock")
finish("factory", rock_factory)

assert(s:transport_rolling(), "the transport stopped")
s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(200000)
close_session()
print("done")
