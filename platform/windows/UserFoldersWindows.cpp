#include "platform/UserFolders.h"

#include "platform/windows/KnownFolder.h"

namespace alc::platform
{

juce::File userMusicFolder()
{
    return knownFolder (FOLDERID_Music);
}

juce::File userApplicationDataFolder()
{
    return knownFolder (FOLDERID_RoamingAppData);
}

} // namespace alc::platform
