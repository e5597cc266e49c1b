#include "plugin/HostInputWatch.h"

namespace alc
{

void HostInputWatch::prepare (double sampleRate) noexcept
{
    samplesNeeded = juce::jmax (1, static_cast<int> (sampleRate * soundSeconds));
    soundSamples = 0;
}

bool HostInputWatch::observe (const juce::AudioBuffer<float>& buffer, int numInputChannels) noexcept
{
    if (fired)
        return false;

    const auto numSamples = buffer.getNumSamples();
    float peak = 0.0f;
    for (int channel = 0; channel < juce::jmin (numInputChannels, buffer.getNumChannels()); ++channel)
        peak = juce::jmax (peak, buffer.getMagnitude (channel, 0, numSamples));

    // Not a number counts as silence: it is a fault upstream, not sound the producer hears.
    if (! (peak > soundThreshold))
    {
        soundSamples = 0;
        return false;
    }

    soundSamples += numSamples;
    fired = soundSamples >= samplesNeeded;
    return fired;
}

} // namespace alc
