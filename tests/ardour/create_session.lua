-- Builds the session the other steps reopen: a stereo track with Ardour's own noise
-- generator in front of our plug-in, so whatever reaches the master bus came through it.
-- Usage: ardour7-lua create_session.lua SESSION_FOLDER SESSION_NAME

dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "common.lua")
local folder, name = arg[1], arg[2]

start_engine ()
Session = create_session (folder, name, SECOND)
assert (Session, "could not create the session")
report ("backend", AudioEngine:current_backend_name ())

-- Ardour only offers plug-ins it has scanned; the driver ran its scanner on the bundle.
local uid
for info in ARDOUR.LuaAPI.list_plugins ():iter () do
	if info.type == ARDOUR.PluginType.VST3 and info.name == PLUGIN_NAME then
		uid = info.unique_id
		report ("listed", info.name, info.creator, info.category)
	end
end
assert (uid, "Ardour does not list " .. PLUGIN_NAME)

local track = Session:new_audio_track (2, 2, nil, 1, "Vorla", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
assert (track, "could not add a track")

local noise = ARDOUR.LuaAPI.new_plugin (Session, "ACE Noise", ARDOUR.PluginType.Lua, "")
assert (not noise:isnil (), "no ACE Noise")
assert (track:add_processor_by_index (noise, 0, nil, true) == 0, "could not insert ACE Noise")

local vorla = ARDOUR.LuaAPI.new_plugin (Session, uid, ARDOUR.PluginType.VST3, "")
assert (not vorla:isnil (), "could not instantiate " .. PLUGIN_NAME)
assert (track:add_processor_by_index (vorla, 1, nil, true) == 0, "could not insert " .. PLUGIN_NAME)

local plugin = vorla:to_insert ():plugin (0)
report ("plugin", plugin:name (), plugin:maker ())
for i = 0, plugin:parameter_count () - 1 do
	if plugin:parameter_is_input (i) then
		local _, refs = plugin:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
		local d = refs[2]
		local value = ARDOUR.LuaAPI.get_processor_param (vorla, i, true)
		report ("parameter", plugin:parameter_label (i), d.lower, d.upper, d.normal, value, tostring (d.toggled))
	end
end

local map = Temporal.TempoMap.fetch_writable ()
map:set_tempo (Temporal.Tempo (133, 133, 4), Temporal.timepos_t (0))
Temporal.TempoMap.update (map)
report ("tempo", Temporal.TempoMap.read ():quarters_per_minute_at (Temporal.timepos_t (0)))

-- A second of transport in real time, not only offline renders; it also hands over the volume.
assert (ARDOUR.LuaAPI.set_processor_param (vorla, 0, 0.25), "could not set the volume")
report ("rolled", roll (SECOND))
report ("saved", Session:save_state ("", false, false, false, false, false))
close_session ()
report ("closed", "true")
