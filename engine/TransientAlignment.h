#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace alc
{

/** Puts the transients of a stretched loop back on the time line they had before the stretch.

    A phase-vocoder stretch places each attack on its own processing hop, so single hits of a
    stretched drum loop land up to a few milliseconds either side of where the tempo puts them,
    which a producer hears as a loose groove against the host's grid. Every clear attack of the
    original (its level rising more than four times above the previous ten milliseconds') is
    found again in the stretched loop near where the ratio puts it. Around each attack the
    stretched loop is read shifted by its misplacement; between attacks the shift glides from
    one to the next, like a DAW's warp markers, at most a 3 % change of speed. An attack that
    would need a steeper glide, or lies within 20 ms of the previous one, is left where it is.

    original: one cycle of the loop, frames [0, originalFrames); stretched: one cycle of the
    stretched loop (all its frames), the same channels, both treated as circular. sampleRate
    sizes the detector's windows (the two rates differ by a resampling at most, which the
    windows' margins cover). Returns the aligned loop, or a copy of the stretched loop when no
    attack is clear enough to follow.
*/
juce::AudioBuffer<float> alignTransients (const juce::AudioBuffer<float>& original, int originalFrames,
                                          const juce::AudioBuffer<float>& stretched, double sampleRate);

} // namespace alc
