#pragma once

#include <algorithm>
#include <cmath>

namespace alc
{

/** The preview's volume runs from silence (0) to full level (1); full level is also the volume
    parameter's default.
*/
inline constexpr float defaultVolume = 1.0f;

/** A volume from outside the engine (a state blob, the page, a host's automation) as one that
    is safe to play at: limited to 0 to 1, and fallback when it is not a finite number, since a
    single NaN gain would turn every output sample into NaN.
*/
inline float limitVolume (double volume, float fallback = defaultVolume) noexcept
{
    if (! std::isfinite (volume))
        return fallback;

    // Limited as a double first: a value beyond a float's range has no float to become.
    return static_cast<float> (std::clamp (volume, 0.0, 1.0));
}

} // namespace alc
