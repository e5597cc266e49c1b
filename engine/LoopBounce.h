#pragma once

#include "engine/LoopBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <optional>

namespace alc
{

/** The frames of 32 beats at bpm and rate, rounded to the nearest frame; 0 when either is not
    a positive number.
*/
std::int64_t framesOfLoopAt (double bpm, double rate) noexcept;

/** What the engine plays of loop through a stereo output while the host's transport runs from
    the loop's start at bpm and rate, one 32-beat cycle of it: the loop read at the host's pace
    (a render at another tempo is sped up or slowed down, as playback does), at full volume.
    Nothing when the loop is empty, the tempo or rate is not a positive number, or the cycle
    would need more than loopLimits allow.
*/
std::optional<juce::AudioBuffer<float>> bounceLoop (const LoopBuffer& loop, double bpm, double rate);

} // namespace alc
