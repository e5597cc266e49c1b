#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace alc::platform
{

/** The folders where hosts look for VST3 plug-ins, the user's own first: on Linux ~/.vst3,
    /usr/local/lib/vst3 and /usr/lib/vst3; on Windows "Programs\Common\VST3" in the user's local
    application data, then "VST3" in the system's Common Files.
*/
std::vector<juce::File> vst3Folders();

/** The module a VST3 bundle holds: Contents/x86_64-linux/<name>.so on Linux,
    Contents/x86_64-win/<name>.vst3 on Windows, where <name> is the bundle's name without ".vst3".
*/
juce::File vst3ModuleInBundle (const juce::File& bundle);

} // namespace alc::platform
