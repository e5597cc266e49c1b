#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace alc
{

/** What one processed block looked like, as the diagnostics step sees it. */
struct BlockFacts
{
    bool synced = false;
    double ppq = 0.0;
    double bpm = 0.0;
    int numSamples = 0;
    int loopLength = 0;
    double loopRate = 0.0;
    std::int32_t bufferSampleRate = 0;
    double hostSampleRate = 0.0;
    int blockSize = 0;
    bool freeMode = false;
    /** The host's position for this block, or nothing when there is no play head or position. */
    const juce::Optional<juce::AudioPlayHead::PositionInfo>* position = nullptr;
};

/** The audio thread's record of how the host drives playback: transport starts and stops,
    the switch to synced playback, rate and block-size surprises, tempo changes and how well
    the host's musical position agrees with its sample clock. It only writes log messages,
    each formatted into a fixed local buffer, and never changes what playback does.
*/
class PlaybackDiagnostics
{
public:
    /** Writes this block's messages. Audio thread; never allocates or waits. */
    void logBlock (const BlockFacts& block) noexcept;

    /** Lets the sample-rate warning be written once more. */
    void clearRateWarning() noexcept { srWarned = false; }

private:
    bool wasPlaying = false;
    bool prevFreeMode = true;
    bool srWarned = false;
    bool splitWarned = false;
    double lastLoggedBpm = 0.0;
    double lastPpq = 0.0;
    int lastNumSamples = 0;
    int syncBlockCount = 0;
    bool firstSyncLogged = false;
};

} // namespace alc
