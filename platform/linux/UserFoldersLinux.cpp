#include "platform/UserFolders.h"

#include "support/Utf8.h"

#include <cstdlib>

namespace alc::platform
{

juce::File userMusicFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory);
}

juce::File userApplicationDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File userCacheFolder()
{
    // The XDG rules ignore a relative setting; one that is no UTF-8 text names no folder
    // juce::File can reach.
    if (const char* configured = std::getenv ("XDG_CACHE_HOME"); configured != nullptr && isValidUtf8 (configured))
        if (const auto text = juce::String::fromUTF8 (configured); juce::File::isAbsolutePath (text))
            return juce::File (text);

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
}

} // namespace alc::platform
