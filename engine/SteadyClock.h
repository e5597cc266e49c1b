#pragma once

#include <chrono>
#include <cstdint>

namespace alc
{

/** Milliseconds of the monotonic clock, never 0 so that 0 can stand for "never". A cheap read
    without locks, safe on the audio thread.
*/
inline std::int64_t steadyClockMs() noexcept
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds> (now).count() + 1;
}

} // namespace alc
