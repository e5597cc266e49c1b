/*
 * Reads the kernel release through uname; a failed call gives an empty string.
 */
#include "platform/OperatingSystem.h"

#include <sys/utsname.h>

namespace alc::platform
{

juce::String operatingSystemRelease()
{
    struct utsname names;
    if (::uname (&names) != 0)
        return {};
    return juce::String::fromUTF8 (names.release);
}

} // namespace alc::platform
