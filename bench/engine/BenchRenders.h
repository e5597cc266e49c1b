#pragma once

#include <juce_core/juce_core.h>

namespace bench_renders
{

constexpr double fileRate = 48000.0;

/** A 16 s stereo 48 kHz Ogg render at 120 BPM (32 beats: exactly what a loop needs), written
    once per machine into the temporary folder: a pure tone (the cheapest case for the decoder)
    or a broadband groove (closer to a real render).
*/
juce::File renderFile (bool groove);

} // namespace bench_renders
