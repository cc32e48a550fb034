-- Loaded by the Ardour session scripts (dofile, from ZARN_HOST_SCRIPTS): play(session, seconds)
-- returns once the session's transport has played that much more audio, measured by its own sample
-- position; fails once the position has not moved for 30 s (the engine stalled), however slowly a
-- busy machine runs it.
return function(session, seconds)
  local target = session:transport_sample() + math.floor(seconds * session:nominal_sample_rate() + 0.5)
  local last, still = session:transport_sample(), 0
  while last < target do
    ARDOUR.LuaAPI.usleep(10000)
    local now = session:transport_sample()
    still = now == last and still + 1 or 0
    last = now
    assert(still < 3000, "the transport stopped at sample " .. now .. " before " .. target)
  end
end
