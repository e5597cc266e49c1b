#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace alc
{

/** Resamples every channel of input by ratio (input samples per output sample) into the first
    output.getNumSamples() samples of output, with 4th-order Lagrange interpolation over five
    samples.

    The result is bit for bit what a fresh juce::LagrangeInterpolator gives per channel (five
    zero samples of history, first position 1.0, silence after the input ends), computed with
    the same float operations in the same order; it only gets there several times faster, by
    sharing each output position's weights among the channels and reading the input in place
    instead of through the interpolator's ring of recent samples.
*/
void resampleLagrange (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, double ratio);

} // namespace alc
