-- Reopens the saved session in a fresh process, reports what our plug-in restored,
-- then changes the volume and saves, so the plug-in has to write its state anew.
-- Usage: ardour7-lua reload_session.lua SESSION_FOLDER SESSION_NAME NEW_VOLUME

io.stdout:setvbuf ("no")
local folder, name, volume = arg[1], arg[2], tonumber (arg[3])
local function report (key, ...) print ("@@ " .. key .. " " .. table.concat ({ ... }, "|")) end

-- Ardour hands a parameter change to a VST3 processor with the next process cycle, and the
-- state it saves comes from the processor: roll until the transport has moved by the given
-- number of samples (a loaded machine may run far slower than real time), then stop.
local SECOND = 48000
local function roll (samples)
	local start = Session:transport_sample ()
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	for _ = 1, 3000 do
		if Session:transport_sample () >= start + samples then break end
		ARDOUR.LuaAPI.usleep (10000)
	end
	local moved = Session:transport_sample () - start
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	for _ = 1, 3000 do
		if not Session:transport_rolling () then break end
		ARDOUR.LuaAPI.usleep (10000)
	end
	return moved
end

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no Dummy back end")
assert (AudioEngine:start (false) == 0, "the Dummy back end did not start")
Session = load_session (folder, name)
assert (Session, "could not load the session")

local vorla
for route in Session:get_routes ():iter () do
	local i = 0
	while not route:nth_plugin (i):isnil () do
		local processor = route:nth_plugin (i)
		report ("chain", route:name (), i, processor:display_name ())
		if processor:display_name () == "Vorla Plugin Beta" then vorla = processor end
		i = i + 1
	end
end
assert (vorla, "the reloaded session has no Vorla Plugin Beta")

local restored = ARDOUR.LuaAPI.get_processor_param (vorla, 0, true)
report ("volume", restored)
report ("tempo", Temporal.TempoMap.read ():quarters_per_minute_at (Temporal.timepos_t (0)))

assert (ARDOUR.LuaAPI.set_processor_param (vorla, 0, volume), "could not set the volume")
report ("rolled", roll (SECOND / 10))
report ("saved", Session:save_state ("", false, false, false, false, false))
close_session ()
report ("closed", "true")
