#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace alc::platform
{

/** How the system's file drag names a file or folder. On Linux that is a file URI, percent-
    encoded, since drop targets decode what they receive and refuse a raw "#" or "%"; JUCE passes
    a URI through unchanged. Windows takes the path itself.
*/
juce::String dragItemForPath (const std::string& pathBytes);

} // namespace alc::platform
