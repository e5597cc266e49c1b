#include "platform/UserFolders.h"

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
    const auto* configured = std::getenv ("XDG_CACHE_HOME");
    const auto text = juce::String (juce::CharPointer_UTF8 (configured != nullptr ? configured : ""));

    // The XDG rules ignore a relative setting.
    if (text.isNotEmpty() && juce::File::isAbsolutePath (text) &&
        juce::CharPointer_UTF8::isValidString (configured, -1))
        return juce::File (text);

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
}

} // namespace alc::platform
