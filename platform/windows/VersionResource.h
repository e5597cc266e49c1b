#pragma once

#include <juce_core/juce_core.h>

namespace alc::platform
{

/** The product version in an executable's version resource as "major.minor", or "unknown" when the
    file has no readable version resource or its major version is 0.
*/
juce::String productVersionOf (const juce::File& executable);

} // namespace alc::platform
