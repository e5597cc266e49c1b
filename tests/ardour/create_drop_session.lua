-- An empty session for the drag test: one stereo audio track that files are dropped on.
-- Usage: ardour7-lua create_drop_session.lua SESSION_FOLDER SESSION_NAME TRACK_NAME

dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "common.lua")
local folder, name, track_name = arg[1], arg[2], arg[3]

start_engine ()
Session = create_session (folder, name, SECOND)
assert (Session, "could not create the session")

local tracks = Session:new_audio_track (2, 2, nil, 1, track_name, ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true)
assert (tracks:size () == 1, "could not add a track")
report ("track", tracks:front ():name ())
report ("saved", Session:save_state ("", false, false, false, false, false))
close_session ()
report ("closed", "true")
