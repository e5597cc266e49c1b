#pragma once

#include <cmath>
#include <cstdint>

namespace alc
{

/** A loop's sample at a fractional position, by linear interpolation; the loop's last sample
    is followed by its first, which carries the baked seam crossfade. Playback locked to the
    host reads the loop this way, and so does every bounce of what it plays.
*/
inline float readLoopAt (const float* samples, std::int64_t length, double position) noexcept
{
    const auto j = static_cast<std::int64_t> (position) % length;
    const auto fraction = static_cast<float> (position - std::floor (position));
    const auto j1 = (j + 1) % length;
    return samples[j] + fraction * (samples[j1] - samples[j]);
}

} // namespace alc
