#pragma once

#include <juce_core/juce_core.h>

namespace alc::platform
{

/** The user's music folder, where the library ("Lumbra/Library") and the log ("Lumbra") live. On
    Windows the known folder "Music"; on Linux the desktop's music folder (XDG_MUSIC_DIR), as
    JUCE finds it.
*/
juce::File userMusicFolder();

/** The folder for the user's settings: the roaming application data on Windows, ~/.config (or
    XDG_CONFIG_HOME) on Linux.
*/
juce::File userApplicationDataFolder();

/** The folder for the user's files that can be made again (caches): the local application data
    on Windows (%LOCALAPPDATA%, which does not roam with the profile); on Linux $XDG_CACHE_HOME
    when it is an absolute path in UTF-8, otherwise ~/.cache, as the XDG rules say.
*/
juce::File userCacheFolder();

} // namespace alc::platform
