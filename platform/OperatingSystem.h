#pragma once

#include <juce_core/juce_core.h>

namespace alc::platform
{

/** The running system's release, for diagnostics: on Linux the kernel's (uname), such as
    "6.1.0-18-amd64"; empty when the system does not say.
*/
juce::String operatingSystemRelease();

} // namespace alc::platform
