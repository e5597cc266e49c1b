#include "platform/NativeDrag.h"

namespace alc::platform
{

juce::String dragItemForPath (const juce::String& path)
{
    return "file://" + juce::URL::addEscapeChars (path, false);
}

} // namespace alc::platform
