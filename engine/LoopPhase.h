#pragma once

#include <cmath>

namespace alc
{

/** Quarter notes in one loop cycle: 32 beats, eight bars of 4/4. */
inline constexpr double quarterNotesPerLoop = 32.0;

/** Where a musical position (in quarter notes) falls within the 32-beat loop, in [0, 1).
    Negative positions (a host's pre-roll) count back from the end of the loop.
*/
inline double loopPhase (double quarterNotes) noexcept
{
    auto m = std::fmod (quarterNotes, quarterNotesPerLoop);
    if (m < 0.0)
        m += quarterNotesPerLoop;

    // A tiny negative remainder plus 32 rounds to exactly 32, which is the loop's start; and a
    // host position that is not a number must still give a place inside the loop.
    if (! (m >= 0.0 && m < quarterNotesPerLoop))
        m = 0.0;

    return m * 0.03125;
}

} // namespace alc
