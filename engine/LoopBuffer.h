#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>

namespace alc
{

/** One render prepared for playback: decoded, resampled to the host rate, cut to 32 beats
    and given its seam crossfade. Immutable once handed to the engine; the audio thread only
    reads it.
*/
struct LoopBuffer
{
    /** The render's samples from its start up to the loop's end, or a little past it where
        resampling reads ahead; a render's extra audio is never decoded, and playback never
        reads past the loop.
    */
    juce::AudioBuffer<float> audio;
    std::int32_t sampleRate = 44100;
    std::int32_t numChannels = 2;
    std::int64_t loopLength = 0;
    std::int32_t renderBpm = 0;
    /** The owner of the samples audio refers to when they are shared (a cached loop), else null.
        Released with the loop, which the engine only ever frees off the audio thread.
    */
    std::shared_ptr<const void> sharedSamples;
};

} // namespace alc
