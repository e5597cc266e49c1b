-- Renders the session offline through Session:simple_export(), one WAV per name given:
-- "without-plugin" with our plug-in deactivated (the noise must come through, proving the
-- render path carries sound) and "with-plugin" with it active (its output is silence while
-- no preview plays). The driver names only the renders an earlier, crashed try left undone.
-- Usage: ardour7-lua export_session.lua SESSION_FOLDER SESSION_NAME OUT_FOLDER PRESET_ID SECONDS NAME...

dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "common.lua")
local folder, name, out, preset, seconds = arg[1], arg[2], arg[3], arg[4], tonumber (arg[5])

start_engine ()
Session = load_session (folder, name)
assert (Session, "could not load the session")

local vorla = find_plugin ()
report ("volume", (ARDOUR.LuaAPI.get_processor_param (vorla, 0, true)))

for i = 6, #arg do
	local file = arg[i]
	assert (file == "without-plugin" or file == "with-plugin", "unknown render " .. file)
	if file == "without-plugin" then vorla:deactivate () else vorla:activate () end
	local export = Session:simple_export ()
	export:set_name (file)
	export:set_folder (out)
	export:set_range (0, seconds * Session:nominal_sample_rate ())
	assert (export:set_preset (preset), "Ardour does not know the export preset")
	assert (export:check_outputs (), "the master bus has no outputs to export")
	report ("exported", file, tostring (export:run_export ()))
end
close_session ()
report ("closed", "true")
