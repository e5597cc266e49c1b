/*
 * Looks up the user's folders afresh on each call; caches go under local application data, which
 * does not roam.
 */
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

juce::File userCacheFolder()
{
    return knownFolder (FOLDERID_LocalAppData);
}

} // namespace alc::platform
