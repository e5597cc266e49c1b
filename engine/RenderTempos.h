#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace alc
{

/** The tempos every pack is rendered at, in beats per minute. */
inline constexpr std::array<std::int32_t, 3> supportedRenderTempos {120, 133, 145};

inline bool isSupportedRenderTempo (std::int32_t bpm) noexcept
{
    for (auto tempo : supportedRenderTempos)
        if (tempo == bpm)
            return true;
    return false;
}

/** A tempo rounded to whole beats per minute, halves away from zero. Values beyond the
    32-bit range saturate and a tempo that is not a number gives 0, so no host value can
    make the conversion undefined.
*/
inline std::int32_t roundTempo (double bpm) noexcept
{
    if (std::isnan (bpm))
        return 0;

    const auto rounded = std::round (bpm);
    if (rounded >= static_cast<double> (std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (rounded <= static_cast<double> (std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t> (rounded);
}

} // namespace alc
