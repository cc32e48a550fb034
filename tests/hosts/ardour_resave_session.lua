-- Run by ardour7-lua (headless Ardour) from vst2_hosts.sh: reopens the session "zarn" in
-- ZARN_SESSION_DIR, reports the plug-in's Input Gain as Ardour reads it ("reopened <value>") and
-- saves the snapshot "again", then "done".
local dir = assert(os.getenv("ZARN_SESSION_DIR"))
local backend = assert(AudioEngine:set_backend("None (Dummy)", "", ""))
backend:set_device_name("Sine Wave")
assert(load_session(dir, "zarn"), "reopening failed")
for route in Session:get_routes():iter() do
  local proc = route:nth_plugin(0)
  if not proc:isnil() then
    print("reopened " .. string.format("%.4f", ARDOUR.LuaAPI.get_processor_param(proc, 0)))
  end
end
assert(Session:save_state("again", false, false, false, false, false) == 0, "saving failed")
close_session()
print("done")
