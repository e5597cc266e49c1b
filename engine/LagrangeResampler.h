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

/** The same resampling done in pieces, so a long one can be given up between them: each call
    to process writes the next numFrames samples of output, continuing exactly where the last
    call ended, and the pieces together are bit for bit what one resampleLagrange call writes.
*/
class LagrangeResampler
{
public:
    explicit LagrangeResampler (double speedRatio) noexcept;

    /** Writes the next numFrames samples of every channel of output (fewer at its end), reading
        input, which must be the same every call.
    */
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int numFrames) noexcept;

    /** How many output samples have been written so far. */
    int getNumWritten() const noexcept { return written; }

private:
    double ratio;
    double position = 1.0;
    juce::int64 count = 0;
    int written = 0;
};

} // namespace alc
