#pragma once

#include <juce_core/juce_core.h>

/** What the plug-in can learn about the process that hosts it. One implementation per
    operating system lives beside this header; the rest of the code only sees these calls.
*/
namespace alc::platform
{

/** The host process's identifier. */
int hostProcessId();

/** The host application's product version as "major.minor", or "unknown" when the host's
    executable carries no readable version (always the case on Linux, which has no version
    resources).
*/
juce::String hostApplicationVersion();

} // namespace alc::platform
