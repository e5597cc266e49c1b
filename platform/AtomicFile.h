#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

namespace alc::platform
{

/** Replaces file with bytes so that a reader only ever sees the old whole file or the new one:
    the bytes go to a temporary file beside it, are flushed to the disk, and only then renamed
    over it. A failed step (a full disk, a size limit, a missing folder) leaves the old file as
    it was and returns false.
*/
bool replaceFileAtomically (const juce::File& file, std::string_view bytes);

} // namespace alc::platform
