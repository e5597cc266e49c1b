-- Reopens the saved session in a fresh process, reports what our plug-in restored,
-- then changes the volume and saves, so the plug-in has to write its state anew.
-- Usage: ardour7-lua reload_session.lua SESSION_FOLDER SESSION_NAME NEW_VOLUME

dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "common.lua")
local folder, name, volume = arg[1], arg[2], tonumber (arg[3])

start_engine ()
Session = load_session (folder, name)
assert (Session, "could not load the session")

local vorla = find_plugin (function (route, i, processor)
	report ("chain", route:name (), i, processor:display_name ())
end)
report ("volume", (ARDOUR.LuaAPI.get_processor_param (vorla, 0, true)))
report ("tempo", Temporal.TempoMap.read ():quarters_per_minute_at (Temporal.timepos_t (0)))

assert (ARDOUR.LuaAPI.set_processor_param (vorla, 0, volume), "could not set the volume")
report ("rolled", roll (SECOND / 10))
report ("saved", Session:save_state ("", false, false, false, false, false))
close_session ()
report ("closed", "true")
