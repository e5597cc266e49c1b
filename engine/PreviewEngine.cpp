#include "engine/PreviewEngine.h"

#include "engine/LoopPreparation.h"
#include "engine/RenderChoice.h"
#include "engine/RenderTempos.h"
#include "engine/SteadyClock.h"
#include "engine/Volume.h"
#include "platform/RegularFile.h"
#include "support/DiagnosticLog.h"
#include "support/NumberFormat.h"

namespace alc
{

// The audio thread shares these with other threads and must never take a hidden lock for them.
static_assert (std::atomic<double>::is_always_lock_free);
static_assert (std::atomic<std::int64_t>::is_always_lock_free);
static_assert (std::atomic<float>::is_always_lock_free);

namespace
{
    constexpr double volumeRampSeconds = 0.01;
    constexpr double swapRampSeconds = 0.08;
    constexpr double stopRampSeconds = 0.05;
    // The level a freshly prepared engine glides from to the volume the processor sets next.
    constexpr float preparedGain = 0.8f;
    constexpr double fallbackSampleRate = 44100.0;
    // Longer than any block a host plays, so an audio thread that runs is never taken for idle.
    constexpr std::int64_t idleAudioThreadMs = 250;

    template <typename Ramp> void resetRamp (Ramp& ramp, double sampleRate, double seconds, double value)
    {
        ramp.reset (static_cast<int> (std::floor (sampleRate * seconds)));
        ramp.setCurrentAndTargetValue (value);
    }
} // namespace

PreviewEngine::PreviewEngine()
    : PreviewEngine ([] (const std::string& pathBytes) -> std::unique_ptr<juce::InputStream>
                     { return platform::RegularFileInputStream::open (pathBytes); })
{
}

PreviewEngine::PreviewEngine (RenderOpener openRenderToUse)
    : openRender (std::move (openRenderToUse))
{
    formatManager.registerBasicFormats();
}

PreviewEngine::~PreviewEngine() = default;

void PreviewEngine::prepare (double hostRate, int samplesPerBlock)
{
    // The host's word is untrusted: a rate that is not a number, or none a device runs at, would
    // overflow the ramps' lengths and every loop's length after them.
    const auto usable =
        std::isfinite (hostRate) && hostRate >= loopLimits::minSampleRate && hostRate <= loopLimits::maxSampleRate;
    const auto sampleRate = usable ? hostRate : fallbackSampleRate;

    double oldRate = 0.0;
    int oldBlock = 0;
    std::int32_t loadedRate = 0;
    bool loopLoaded = false;

    {
        // Hosts halt processing around prepare, but a loop may be installing right now, and
        // the ramps belong to the audio thread: both are only touched under the lock.
        const juce::SpinLock::ScopedLockType lock (bufferLock);

        oldRate = hostSampleRate.exchange (sampleRate);
        oldBlock = blockSize;
        blockSize = samplesPerBlock;

        loopLoaded = current != nullptr;
        if (loopLoaded)
            loadedRate = current->sampleRate;

        diagnostics.clearRateWarning();
        resetRamp (gainRamp, sampleRate, volumeRampSeconds, static_cast<double> (preparedGain));
        resetRamp (swapRamp, sampleRate, swapRampSeconds, 1.0);
        resetRamp (stopRamp, sampleRate, stopRampSeconds, 1.0);
    }

    auto& log = DiagnosticLog::getInstance();
    if (! usable)
        log.log ("[PREPARE] WARNING: host sample rate " + formatGeneral (hostRate) + " is unusable, using " +
                 formatGeneral (fallbackSampleRate));

    log.log ("[PREPARE] sampleRate: " + formatGeneral (oldRate) + " -> " + formatGeneral (sampleRate) +
             ", samplesPerBlock: " + juce::String (oldBlock) + " -> " + juce::String (samplesPerBlock));

    if (std::abs (oldRate - sampleRate) > 1.0 && loopLoaded)
        log.log ("[PREPARE] WARNING: sample rate changed while buffer loaded! Buffer SR=" + juce::String (loadedRate) +
                 ", New host SR=" + formatGeneral (sampleRate));
}

void PreviewEngine::setVolume (float volume)
{
    // Whoever calls, a volume that is not a number must never become the gain.
    volumeTarget.store (limitVolume (static_cast<double> (volume)));
    volumeChanged.store (true, std::memory_order_release);
}

void PreviewEngine::requestStop()
{
    // Nothing to fade while nothing plays. A stale request would otherwise fade the last loop in
    // again at the next block (after every prepare, as hosts release and prepare on each change)
    // and report a stop that nobody saw start.
    if (! playing.load())
        return;

    stopRequested.exchange (true);

    if (audioThreadIsIdle())
        stopWithoutAudioThread();
}

bool PreviewEngine::audioThreadIsIdle() const noexcept
{
    const auto last = lastProcessMs.load (std::memory_order_relaxed);
    return last == 0 || steadyClockMs() - last > idleAudioThreadMs;
}

void PreviewEngine::stopWithoutAudioThread()
{
    // Only tried: a held lock means the audio thread is in a block right now and runs the fade
    // itself, or a loop is being installed, which starts afresh anyway. Holding it, this thread
    // owns the playback state; the audio thread checks
    // playing again once it holds the lock, so a block that resumes now finds nothing to play.
    // The loops stay where they are, freed by the next installation as always.
    {
        const juce::SpinLock::ScopedTryLockType lock (bufferLock);
        if (! lock.isLocked() || ! playing.load() || ! stopRequested.load())
            return;

        playing.exchange (false);
        stopRequested.exchange (false);
        freePosition.exchange (0);
        stoppedNotice.exchange (true);
    }

    DiagnosticLog::getInstance().log ("[STOP] audio thread idle \xe2\x80\x94 stopped without a fade");
}

LoadOutcome PreviewEngine::loadRenders (const RenderMap& renders, double bpm, const std::atomic<bool>* stop)
{
    const auto chosen = chooseRender (renders, bpm);
    if (chosen <= 0)
    {
        DiagnosticLog::getInstance().log ("[LOAD] WARNING: no render to preview (" +
                                          juce::String (static_cast<juce::int64> (renders.size())) + " listed)");
        return LoadOutcome::noRender;
    }

    if (chosen != roundTempo (bpm))
        DiagnosticLog::getInstance().log (
            "[RENDER_MISMATCH] hostBpm=" + formatGeneral (bpm) + ", selectedRender=" + juce::String (chosen) +
            " (available: " + juce::String (static_cast<juce::int64> (renders.size())) + " renders)");

    auto outcome = LoadOutcome::started;
    if (auto loop = loadLoop (renders.at (chosen), chosen, stop, &outcome))
        installLoop (std::move (loop));

    return outcome;
}

LoadOutcome PreviewEngine::loadRendersKeepingPitch (const RenderMap& renders, const PitchKeeping& keep,
                                                    StretchStart start, const std::atomic<bool>* stop)
{
    // The render nearest in tempo: the least stretch, so the least the stretch is heard.
    const auto chosen = chooseRender (renders, keep.hostBpm);
    if (chosen <= 0)
    {
        DiagnosticLog::getInstance().log ("[LOAD] WARNING: no render to preview (" +
                                          juce::String (static_cast<juce::int64> (renders.size())) + " listed)");
        return LoadOutcome::noRender;
    }

    const auto& path = renders.at (chosen);
    auto outcome = LoadOutcome::started;

    // A stretch takes seconds, where a varispeed loop takes milliseconds: the producer hears
    // the render in time at once, then in its own pitch, unless the stretch was made before.
    auto stretched = obtainLoop (path, chosen, stop, nullptr, keep, true);
    if (stretched == nullptr && start == StretchStart::varispeedFirst)
    {
        auto loop = loadLoop (path, chosen, stop, &outcome);
        if (loop == nullptr)
            return outcome;
        installLoop (std::move (loop));
    }

    auto loop = loadLoop (path, chosen, stop, &outcome, keep);
    if (loop == nullptr)
        return outcome;
    installLoop (std::move (loop), true);
    return LoadOutcome::started;
}

void PreviewEngine::installLoop (std::unique_ptr<LoopBuffer> loop, bool keepPlace)
{
    if (loop == nullptr)
        return;

    // Playback reads up to the loop length without checking; it must lie within the audio.
    loop->loopLength = juce::jlimit<std::int64_t> (0, loop->audio.getNumSamples(), loop->loopLength);

    // Loops replaced here are freed after the lock is released, so the audio thread's single
    // attempt at the lock fails for as short a time as possible.
    std::unique_ptr<LoopBuffer> replaced[3];
    bool swapped = false;
    std::int64_t swapPosition = 0;

    {
        const juce::SpinLock::ScopedLockType lock (bufferLock);

        replaced[0] = std::move (retired);

        std::int64_t startAt = 0;
        if (playing.load())
        {
            fadeOutPos = freePosition.load();
            if (keepPlace && current != nullptr && current->loopLength > 0)
                startAt = static_cast<std::int64_t> (static_cast<double> (fadeOutPos % current->loopLength) /
                                                     static_cast<double> (current->loopLength) *
                                                     static_cast<double> (loop->loopLength));
            replaced[1] = std::move (outgoing);
            outgoing = std::move (current);
            swapped = true;
            swapPosition = fadeOutPos;
        }
        else
        {
            replaced[1] = std::move (outgoing);
            replaced[2] = std::move (current);
        }

        current = std::move (loop);

        swapRamp.setCurrentAndTargetValue (0.0);
        swapRamp.setTargetValue (1.0);

        freePosition.exchange (startAt);
        freeMode.exchange (true);
        stopRequested.exchange (false);

        stopRamp.setCurrentAndTargetValue (1.0);
    }

    // Only now, so the audio thread never sees the flag before the installation is complete.
    playing.exchange (true);

    if (swapped)
        DiagnosticLog::getInstance().log ("[CROSSFADE] swap while playing, fadeOutPos=" +
                                          juce::String (static_cast<juce::int64> (swapPosition)));
}

std::vector<float> PreviewEngine::getWaveformPeaks() const
{
    const juce::SpinLock::ScopedLockType lock (peaksLock);
    return peaks;
}

} // namespace alc
