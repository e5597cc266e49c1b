#pragma once

#include "engine/LoadOutcome.h"
#include "engine/LoopBuffer.h"
#include "engine/LoopCache.h"
#include "engine/LoopPreparation.h"
#include "engine/PlaybackDiagnostics.h"
#include "library/RenderMap.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace alc
{

/** Loads an element's render as a seamless 32-beat loop and plays it into the processor's
    output, free-running or locked to the host transport, with ramps on every change.

    Threads: `loadRenders` and `loadLoop` run on the loading thread, `process` on the audio
    thread, `prepare` on a host thread; `setVolume`, `requestStop` and the readers of the
    playback state are safe on any thread.
*/
class PreviewEngine
{
public:
    /** Opens a render's file by its path's bytes; null when it cannot be read. */
    using RenderOpener = std::function<std::unique_ptr<juce::InputStream> (const std::string& pathBytes)>;

    /** Reads renders only from absolute paths to regular files. */
    PreviewEngine();
    /** Reads renders through openRender instead, as tests do to watch or slow down the reading. */
    explicit PreviewEngine (RenderOpener openRender);
    ~PreviewEngine();

    void prepare (double sampleRate, int samplesPerBlock);
    void setVolume (float volume);
    /** Fades the preview out on the audio thread. When the audio thread has not run for a while
        (no output device, or a host that stopped calling it), nobody would run that fade: the
        preview then stops at once, on the calling thread.
    */
    void requestStop();

    /** Adds the preview into buffer, which the processor has already cleared. Audio thread:
        never waits, allocates or frees.
    */
    void process (juce::AudioBuffer<float>& buffer, juce::AudioPlayHead* playHead, double bpm);

    /** Chooses the render for bpm, loads it and starts it. Runs on the loading thread; gives up,
        changing nothing, soon after stop is raised. Every outcome but a start or a cancel logs
        why.
    */
    LoadOutcome loadRenders (const RenderMap& renders, double bpm, const std::atomic<bool>* stop = nullptr);

    /** How a preview that keeps its pitch starts: with the render sped to the tempo first, so it
        sounds at once, or only with its stretched loop (a preview that plays already goes on in
        time meanwhile).
    */
    enum class StretchStart
    {
        varispeedFirst,
        stretchedOnly
    };

    /** Like loadRenders, for a preview that keeps its pitch: the render nearest in tempo to
        keep.hostBpm, stretched to last 32 beats at that tempo and transposed. The stretch takes
        a while; the stretched loop then replaces what plays, at the same place in the loop.
    */
    LoadOutcome loadRendersKeepingPitch (const RenderMap& renders, const PitchKeeping& keep, StretchStart start,
                                         const std::atomic<bool>* stop = nullptr);

    /** Decodes the render at pathBytes (a path's raw bytes, any bytes) into a loop of 32 beats
        at renderBpm, prepared for the host's rate, and measures its waveform peaks. Returns
        nothing when the file is not a regular file, cannot be decoded, claims more than
        loopLimits allow or cannot be held, or when stop is raised while it loads; then whyNot,
        if given, says which. A loop prepared before from the same unchanged file, for the same
        tempo and host rate, comes from the loop cache instead, without decoding.
    */
    std::unique_ptr<LoopBuffer> loadLoop (const std::string& pathBytes, std::int32_t renderBpm,
                                          const std::atomic<bool>* stop = nullptr, LoadOutcome* whyNot = nullptr,
                                          const std::optional<PitchKeeping>& keep = std::nullopt);

    /** Prepares the render chosen for bpm into the loop cache, so that playing it later starts
        at once; plays nothing and leaves the peaks alone. Runs on the loading thread; gives up
        soon after stop is raised. Returns whether the loop is in the cache now.
    */
    bool prefetchRenders (const RenderMap& renders, double bpm, const std::atomic<bool>* stop = nullptr);

    /** The recently prepared loops. Loading thread only, as it frees the loops it drops. */
    LoopCache& getLoopCache() noexcept { return cache; }

    /** Makes loop the playing preview, crossfading from the loop that plays now, if any. A
        free-running preview starts the new loop from its start, or, with keepPlace, at the
        place in it that the loop playing now has reached in its own.
    */
    void installLoop (std::unique_ptr<LoopBuffer> loop, bool keepPlace = false);

    /** The 128 peaks of channel 0 of the last loaded loop; empty before the first load. */
    std::vector<float> getWaveformPeaks() const;

    /** The rate loops are prepared for: the host's, or 44100 until it gave a usable one. */
    double getHostSampleRate() const noexcept { return hostSampleRate.load(); }

    bool isPlaying() const noexcept { return playing.load(); }
    double getProgress() const noexcept { return progress.load(); }
    bool consumePlaybackStopped() noexcept { return stoppedNotice.exchange (false); }

private:
    friend struct PreviewEngineTestAccess;

    struct Transport
    {
        bool synced = false;
        double ppq = 0.0;
        double bpm = 0.0;
        double quarterNotesPerSample = 0.0;
    };

    double quarterNotesPerSample (double bpm) const noexcept;

    Transport followTransport (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position, double bpm,
                               int loopLength);
    void render (juce::AudioBuffer<float>& buffer, const Transport& transport);
    void finishBlock (int numSamples, const Transport& transport);
    bool audioThreadIsIdle() const noexcept;
    std::shared_ptr<const CachedLoop> obtainLoop (const std::string& pathBytes, std::int32_t renderBpm,
                                                  const std::atomic<bool>* stop, LoadOutcome* whyNot,
                                                  const std::optional<PitchKeeping>& keep = std::nullopt,
                                                  bool cachedOnly = false);
    void stopWithoutAudioThread();

    RenderOpener openRender;
    juce::AudioFormatManager formatManager;
    LoopCache cache;

    // The audio thread only ever tries this lock; installation and prepare wait for it.
    juce::SpinLock bufferLock;
    std::unique_ptr<LoopBuffer> current;
    std::unique_ptr<LoopBuffer> outgoing;
    // An outgoing loop whose crossfade has ended. Freeing it can take the allocator's locks,
    // so the audio thread parks it here and the next installation frees it.
    std::unique_ptr<LoopBuffer> retired;

    std::vector<float> peaks;
    mutable juce::SpinLock peaksLock;

    std::atomic<bool> playing {false};
    std::atomic<bool> stopRequested {false};
    std::atomic<std::int64_t> freePosition {0};
    std::atomic<bool> freeMode {false};
    std::atomic<bool> stoppedNotice {false};
    std::atomic<double> progress {0.0};
    // When process last ran, in milliseconds of the steady clock; 0 while it never ran.
    std::atomic<std::int64_t> lastProcessMs {0};

    bool syncStarted = false;
    bool fadeForSync = false;
    std::int64_t fadeOutPos = 0;

    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> gainRamp;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> swapRamp;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> stopRamp;

    // Other threads set the volume; the audio thread picks the target up at its next block
    // and only then starts the glide, so the ramp itself is touched by one thread only.
    std::atomic<float> volumeTarget {0.0f};
    std::atomic<bool> volumeChanged {false};

    // Read by the loading thread while prepare may write it.
    std::atomic<double> hostSampleRate {44100.0};
    int blockSize = 512;

    PlaybackDiagnostics diagnostics;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewEngine)
};

} // namespace alc
