#pragma once

#include "library/RenderMap.h"

#include <cstdint>

namespace alc
{

/** The tempo of the render that best fits bpm: the exact tempo when there is one, else the
    nearest (the lower on a tie). An element rendered at exactly 120, 133 and 145 splits the
    tempo range between them at 126/127 and 138/139. Returns 0 for an empty map.
*/
std::int32_t chooseRender (const RenderMap& renders, double bpm);

} // namespace alc
