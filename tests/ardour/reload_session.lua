-- Reopens the saved session in a fresh process, reports what our plug-in restored,
-- then changes the volume and saves, so the plug-in has to write its state anew.
-- Usage: ardour7-lua reload_session.lua SESSION_FOLDER SESSION_NAME NEW_VOLUME

io.stdout:setvbuf ("no")
local folder, name, volume = arg[1], arg[2], tonumber (arg[3])
local function report (key, ...) print ("@@ " .. key .. " " .. table.concat ({ ... }, "|")) end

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
report ("saved", Session:save_state ("", false, false, false, false, false))
close_session ()
report ("closed", "true")
