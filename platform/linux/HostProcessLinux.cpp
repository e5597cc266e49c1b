/*
 * Reports the calling process's id, and a fixed text as version.
 */
#include "platform/HostProcess.h"

#include <unistd.h>

namespace alc::platform
{

int hostProcessId()
{
    return static_cast<int> (::getpid());
}

juce::String hostApplicationVersion()
{
    return "unknown";
}

} // namespace alc::platform
