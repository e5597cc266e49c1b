#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace alc
{

/** Notices, on the audio thread, that the host feeds the track real sound, which the plug-in
    replaces with its previews. A block counts as sound when its input peak passes -60 dBFS;
    the watch fires once sound has run for 100 ms of consecutive blocks, so a denormal, dither
    or a lone click never does. It fires once per instance and then stops measuring.
    Real-time safe: no allocation, no lock.
*/
class HostInputWatch
{
public:
    /** -60 dBFS. */
    static constexpr float soundThreshold = 0.001f;
    static constexpr double soundSeconds = 0.1;

    void prepare (double sampleRate) noexcept;

    /** The block as the host handed it in, before the plug-in overwrites it. True for the one
        block that completes the run of sound.
    */
    bool observe (const juce::AudioBuffer<float>& buffer, int numInputChannels) noexcept;

private:
    int samplesNeeded = static_cast<int> (44100.0 * soundSeconds);
    int soundSamples = 0;
    bool fired = false;
};

} // namespace alc
