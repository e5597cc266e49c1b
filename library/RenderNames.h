#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace alc
{

/** A render file name read: the element it belongs to (a view into the name) and its tempo. */
struct RenderName
{
    std::string_view owner;
    std::int32_t tempo = -1;
};

/** Reads a render file name once for both renderElementName and renderTempo. */
RenderName readRenderName (std::string_view fileName);

/** Removes a trailing ".mp3", ".ogg", ".mp4" or ".wav" (case as written) from a text of at least
    5 bytes; any other text comes back unchanged.
*/
std::string stripAudioExtension (std::string_view fileName);

/** The element a render file belongs to: its name without the audio extension and without a
    trailing "_<digits>" tempo.
*/
std::string renderElementName (std::string_view fileName);

/** The tempo a render file was rendered at, from the digits after its last underscore; -1 when
    there are none or they do not fit a 32-bit signed integer.
*/
std::int32_t renderTempo (std::string_view fileName);

} // namespace alc
