#pragma once

#include "engine/LoopBuffer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace alc
{

/** What a render file may claim before it is refused. A header is untrusted: without these
    bounds one small file could ask for gigabytes or an hour of work. Only the loop is ever
    decoded, so a file's own length may be anything; these bound what the loop needs.
*/
namespace loopLimits
{
    constexpr unsigned int maxChannels = 8;
    constexpr double minSampleRate = 8000.0;
    constexpr double maxSampleRate = 384000.0;
    /** The slowest render tempo: its 32 beats last 48 seconds, the longest loop there is. */
    constexpr std::int32_t minRenderBpm = 40;
    /** Samples over all channels in one buffer: 256 MB of floats (8 channels at 192 kHz for
        43 seconds, stereo at 384 kHz for the longest loop).
    */
    constexpr juce::int64 maxLoopSamples = juce::int64 {1} << 26;
} // namespace loopLimits

/** The frames decoded or resampled between two checks of the stop flag: well under 100 ms of
    work, and of reading from disk, for any format.
*/
constexpr int framesPerChunk = 16384;

/** A preview that keeps its pitch at any host tempo: instead of being sped up or slowed down
    with the tempo, the render is stretched to last 32 beats at the host's tempo, and moved by
    a number of semitones on the way.
*/
struct PitchKeeping
{
    double hostBpm = 0.0;
    int transposeSemitones = 0;
};

/** The tempos and transpositions a stretch accepts: far beyond what a producer works at,
    inside what a stretch can do without falling apart.
*/
namespace pitchKeepingLimits
{
    constexpr double minHostBpm = 20.0;
    constexpr double maxHostBpm = 999.0;
    constexpr int maxTransposeSemitones = 12;
} // namespace pitchKeepingLimits

/** How the preparation of one render is asked for. */
struct LoopRequest
{
    /** The file as messages name it. */
    juce::String name;
    std::int32_t renderBpm = 0;
    double hostRate = 44100.0;
    /** Raised when the preparation is to be given up; checked between chunks of work. */
    const std::atomic<bool>* stop = nullptr;
    /** When set, the loop is stretched to the host's tempo instead of resampled. */
    std::optional<PitchKeeping> keepPitch;
};

/** A prepared loop and the waveform peaks of its channel 0: 128 values, or none when the loop
    is shorter than 128 samples.
*/
struct PreparedLoop
{
    std::unique_ptr<LoopBuffer> buffer;
    std::vector<float> peaks;
};

using LoadMessageSink = std::function<void (const juce::String&)>;

/** Decodes the first 32 beats at the render's tempo of what reader reads (no more: a render's
    extra audio is never read), resamples them to the host's rate when the rates differ by
    more than 1 Hz, bakes the seam crossfade and measures the peaks. Messages go to log.

    With request.keepPitch, the 32 beats are stretched (and transposed) in one pass into exactly
    32 beats at keepPitch->hostBpm at the host's rate, instead of resampled; the seam and the
    peaks are made from the stretched loop.

    Nothing comes back for an empty file or a tempo of 0 or less (silently), for a file or host
    outside loopLimits and when memory runs out (each with a "[LOAD] WARNING: " message), and
    when request.stop is raised; decoding and resampling check it after every chunk of
    framesPerChunk frames, so giving up never waits longer than one chunk.
*/
std::optional<PreparedLoop> prepareLoop (juce::AudioFormatReader& reader, const LoopRequest& request,
                                         const LoadMessageSink& log);

} // namespace alc
