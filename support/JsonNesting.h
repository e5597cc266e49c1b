#pragma once

#include <string_view>

namespace alc
{

/** Whether JSON text nests arrays and objects deeper than maxDepth, read as JUCE's parser reads
    it: strings in double or single quotes, with backslash escapes. JUCE's parser recurses once
    per level, so text from outside is checked with this before it is parsed; where this reading
    and JUCE's part ways, JUCE stops with an error first.
*/
bool jsonNestsDeeperThan (std::string_view text, int maxDepth) noexcept;

} // namespace alc
