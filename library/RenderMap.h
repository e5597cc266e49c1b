#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace alc
{

/** An element's renders: tempo in beats per minute to the full path of the audio file
    rendered at that tempo (UTF-8), ascending by tempo, one path per tempo.
*/
using RenderMap = std::map<std::int32_t, std::string>;

} // namespace alc
