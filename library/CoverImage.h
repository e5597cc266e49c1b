#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace alc
{

/** The full path of the pack's cover: the first file, by name, in the folder "<packId>_Cover"
    of the pack folder whose name ends in .jpg, .jpeg or .png in any case; empty text when there
    is none. The image is never opened.
*/
std::string findCoverImage (const juce::File& packFolder, const std::string& packId);

} // namespace alc
