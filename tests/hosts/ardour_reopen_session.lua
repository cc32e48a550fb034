-- Run by ardour7-lua (headless Ardour) after ardour_preset_session.lua saved its session: reopens
-- it on the dummy backend and prints "reopened_<label> <value>" for the two controls the shell
-- scripts check, as Ardour reads them back from the reopened session, then "done".
local dir = assert(os.getenv("ZARN_SESSION_DIR"))
assert(AudioEngine:set_backend("None (Dummy)", "", ""))
assert(load_session(dir, "zarn"), "reopening failed")

local proc
for route in Session:get_routes():iter() do
  if not route:nth_plugin(0):isnil() then proc = route:nth_plugin(0) end
end
assert(proc, "no plug-in in the reopened session")
local plugin = proc:to_insert():plugin(0)

local function control(label)
  for i = 0, plugin:parameter_count() - 1 do
    if plugin:parameter_label(i) == label then return i end
  end
  error("no control " .. label)
end

ARDOUR.LuaAPI.usleep(200000) -- the engine runs the plug-in meanwhile
for _, label in ipairs({"Atk Hi", "Comp Rel"}) do
  print("reopened_" .. label:gsub(" ", "_") .. " " ..
        string.format("%.4f", ARDOUR.LuaAPI.get_processor_param(proc, control(label), true)))
end
close_session()
print("done")
