#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace alc
{

/** What an element's file name says about it: read from the back (device, tempo, key) and from
    the front (category), with the words in between as its subcategory.
*/
struct ElementNameInfo
{
    std::string name;
    std::string category;
    std::string subcategory;
    std::optional<std::string> key;
    std::int32_t bpm = 0;
    std::string device;
};

/** Classifies an element from its clip file name without the extension. Never fails. */
ElementNameInfo parseElementName (const std::string& baseName);

/** Reads a Live device from the back of the tokens, ending at position (the last token still
    unread). Moves position towards the front by the number of tokens the device used (2, 1 or 0)
    and returns the device, a two-word device joined with one space, or empty text.
*/
std::string parseDeviceTokens (const std::vector<std::string>& tokens, int& position);

} // namespace alc
