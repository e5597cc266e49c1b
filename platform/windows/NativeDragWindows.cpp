#include "platform/NativeDrag.h"

#include "platform/windows/WidePaths.h"
#include "support/WideNames.h"

namespace alc::platform
{

juce::String dragItemForPath (const std::string& pathBytes)
{
    // Windows drags name files by their paths. Bytes that stand for no Windows name give no item,
    // and the drag then does not start.
    const auto wide = wideNameFromBytes (pathBytes);
    if (! wide.has_value())
        return {};

    return textFromWide (std::wstring (wide->begin(), wide->end()));
}

void endUnansweredDrag (void*) {}

} // namespace alc::platform
