#include "platform/NativeDrag.h"

namespace alc::platform
{

juce::String dragItemForPath (const std::string& pathBytes)
{
    const auto path = juce::String::fromUTF8 (pathBytes.data(), static_cast<int> (pathBytes.size()));
    return "file://" + juce::URL::addEscapeChars (path, false);
}

} // namespace alc::platform
