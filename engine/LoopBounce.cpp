/*
 * Renders one full cycle of a prepared loop offline into a new stereo buffer. The frame count
 * comes from tempo and rate, then every output frame is turned into a quarter-note position, a
 * phase and a fractional read position in the source. An unusable loop or size, or a failed
 * allocation, gives an empty optional.
 */
#include "engine/LoopBounce.h"

#include "engine/LoopPhase.h"
#include "engine/LoopPreparation.h"
#include "engine/LoopReading.h"

#include <cmath>
#include <new>

namespace alc
{

namespace
{
    constexpr int outputChannels = 2;
}

std::int64_t framesOfLoopAt (double bpm, double rate) noexcept
{
    if (! (bpm > 0.0 && rate > 0.0))
        return 0;

    // At 120 BPM and 48000 Hz this is 48000 × 60 × 32 / 120 = 768000 frames. The limit is compared
    // as a double, so a huge or infinite quotient is never cast to an integer.
    const auto frames = std::round (rate * 60.0 * quarterNotesPerLoop / bpm);
    return frames < static_cast<double> (loopLimits::maxLoopSamples) ? static_cast<std::int64_t> (frames)
                                                                     : loopLimits::maxLoopSamples;
}

std::optional<juce::AudioBuffer<float>> bounceLoop (const LoopBuffer& loop, double bpm, double rate)
{
    const auto loopLength = std::min<std::int64_t> (loop.loopLength, loop.audio.getNumSamples());
    const auto loopChannels = loop.audio.getNumChannels();
    const auto frames = framesOfLoopAt (bpm, rate);
    if (loopLength <= 0 || loopChannels <= 0 || frames <= 0 || frames * outputChannels > loopLimits::maxLoopSamples)
        return std::nullopt;

    try
    {
        juce::AudioBuffer<float> out (outputChannels, static_cast<int> (frames));

        // As playback locked to the host: the host's position moves by bpm / (rate × 60) quarter
        // notes a frame, and each frame reads the loop where that position falls in its cycle.
        const auto quarterNotesPerFrame = bpm / (rate * 60.0);
        for (int channel = 0; channel < outputChannels; ++channel)
        {
            // A mono loop feeds both outputs; channels past the second are not read.
            const auto* source = loop.audio.getReadPointer (std::min (channel, loopChannels - 1));
            auto* destination = out.getWritePointer (channel);
            // Each position is computed from i afresh, so rounding errors don't add up over the
            // cycle.
            for (int i = 0; i < out.getNumSamples(); ++i)
                destination[i] = readLoopAt (source, loopLength,
                                             loopPhase (i * quarterNotesPerFrame) * static_cast<double> (loopLength));
        }
        return out;
    }
    catch (const std::bad_alloc&)
    {
        return std::nullopt;
    }
}

} // namespace alc
