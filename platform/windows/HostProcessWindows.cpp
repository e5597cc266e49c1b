/*
 * Answers with the current process's id and with the product version read from the host
 * executable's version resource.
 */
#include "platform/HostProcess.h"

#include "platform/windows/VersionResource.h"

#include <process.h>

namespace alc::platform
{

int hostProcessId()
{
    return ::_getpid();
}

juce::String hostApplicationVersion()
{
    return productVersionOf (juce::File::getSpecialLocation (juce::File::hostApplicationPath));
}

} // namespace alc::platform
