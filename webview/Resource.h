#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

namespace web
{

/** One answer to the page's request for a path below the resource-provider root: the body
    bytes and their MIME type.
*/
struct Resource
{
    std::vector<std::byte> data;
    juce::String mimeType;
};

} // namespace web
