-- Shared by the session scripts: reporting, the Dummy back end, transport, finding our plug-in.
-- Facts go to stdout as "@@ key value|value..." lines; the driver judges them.

io.stdout:setvbuf ("no") -- the lines must be out before a crash inside Ardour

PLUGIN_NAME = "Vorla Plugin Beta"
SECOND = 48000

function report (key, ...) print ("@@ " .. key .. " " .. table.concat ({ ... }, "|")) end

function start_engine ()
	assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no Dummy back end")
	assert (AudioEngine:start (false) == 0, "the Dummy back end did not start")
end

-- A parameter change also travels to the plug-in's processor with the following process
-- cycles; once, on a loaded machine, a save made before any had run held the old volume.
-- Rolls until the transport has moved by the given number of samples (a loaded machine may
-- run far slower than real time), then stops; returns how far it moved.
function roll (samples)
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

-- Our plug-in's processor in the loaded session; with on_each (route, index, processor),
-- every plug-in on every route is shown to it on the way.
function find_plugin (on_each)
	local found
	for route in Session:get_routes ():iter () do
		local i = 0
		while not route:nth_plugin (i):isnil () do
			local processor = route:nth_plugin (i)
			if on_each then on_each (route, i, processor) end
			if processor:display_name () == PLUGIN_NAME then found = processor end
			i = i + 1
		end
	end
	assert (found, "the session has no " .. PLUGIN_NAME)
	return found
end
