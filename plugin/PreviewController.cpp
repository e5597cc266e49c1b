/*
 * Carries preview requests to the engine and keeps their outcomes for a caller that polls. A load
 * plays the renders by speed or, with pitch kept and stretching available, remembers them and
 * stretches the loop to the host's tempo. Once that tempo moves on, needsRestretch() turns true
 * and queueRestretch() has the load thread stretch the same renders again. News of tempo changes
 * and started stretches is written before its pending flag is released, and read only after a
 * consume call has taken that flag.
 */
#include "plugin/PreviewController.h"

#include "engine/RenderChoice.h"
#include "engine/RenderTempos.h"
#include "engine/TimeStretch.h"

#include <cmath>

namespace alc
{

PreviewController::PreviewController (PreviewEngine& engineToControl)
    : engine (engineToControl)
{
}

bool PreviewController::isPlaying() const
{
    return engine.isPlaying();
}
double PreviewController::getProgress() const
{
    return engine.getProgress();
}
bool PreviewController::consumePlaybackStopped()
{
    return engine.consumePlaybackStopped();
}
std::vector<float> PreviewController::getWaveformPeaks() const
{
    return engine.getWaveformPeaks();
}
void PreviewController::stop()
{
    engine.requestStop();
}

void PreviewController::loadRenders (const RenderMap& renders, PreviewPitch pitch)
{
    restretchQueued.store (false, std::memory_order_relaxed);
    keepingPitch.store (pitch.keepPitch, std::memory_order_relaxed);

    // Where nothing can stretch, Key lock plays the loop that follows the tempo by speed, as the
    // drag-audio file does: a sound that moves in pitch beats silence and a failure notice.
    if (! pitch.keepPitch || ! canStretch())
    {
        // Zero marks that no stretched loop was made, which keeps needsRestretch() false after a
        // load by speed.
        stretchedFor.store (0.0, std::memory_order_relaxed);
        const auto outcome =
            engine.loadRenders (renders, static_cast<double> (selectionBpm.load()), &loadThread.getStopFlag());

        // A cancel is no failure: the producer asked for something else.
        if (outcome != LoadOutcome::cancelled)
            previewFailure.store (outcome, std::memory_order_release);
        return;
    }

    lastRenders = renders;
    lastPitch = pitch;
    stretch (PreviewEngine::StretchStart::varispeedFirst);
}

void PreviewController::stretch (PreviewEngine::StretchStart start)
{
    // Without a tempo from the host (the Standalone) the preview tempo stands in for it.
    auto tempo = hostTempo.load (std::memory_order_relaxed);
    // The negated test also catches a NaN, which tempo <= 0.0 would let through.
    if (! (tempo > 0.0))
        tempo = static_cast<double> (selectionBpm.load());

    // Stored before the slow work, so that a host tempo that moves during the stretch already
    // shows as a difference in needsRestretch().
    stretchedFor.store (tempo, std::memory_order_relaxed);
    const PitchKeeping keep {tempo, lastPitch.transposeSemitones};
    const auto outcome = engine.loadRendersKeepingPitch (lastRenders, keep, start, &loadThread.getStopFlag());

    if (outcome == LoadOutcome::started)
    {
        stretchStartedRenderBpm.store (chooseRender (lastRenders, tempo), std::memory_order_relaxed);
        stretchStartedHostBpm.store (tempo, std::memory_order_relaxed);
        stretchStartedSemitones.store (keep.transposeSemitones, std::memory_order_relaxed);
        stretchStartedPending.store (true, std::memory_order_release);
    }
    else if (outcome == LoadOutcome::cancelled)
        stretchedFor.store (0.0, std::memory_order_relaxed);

    // A start is stored too, which clears a failure left by an earlier attempt; only a cancel
    // leaves the last outcome standing.
    if (outcome != LoadOutcome::cancelled)
        previewFailure.store (outcome, std::memory_order_release);
}

bool PreviewController::needsRestretch() const noexcept
{
    // A hundredth of a BPM drifts by well under a millisecond over the 32 beats.
    constexpr double tolerance = 0.01;
    const auto made = stretchedFor.load (std::memory_order_relaxed);
    const auto tempo = hostTempo.load (std::memory_order_relaxed);
    // With a loop made for 120.0, a host at 120.005 is left alone while 120.5 asks for a new
    // stretch. The queued flag holds back repeats until a load, a restretch or a cancel lowers it.
    return keepsPitch() && engine.isPlaying() && made > 0.0 && tempo > 0.0 && std::abs (tempo - made) > tolerance &&
           ! restretchQueued.load (std::memory_order_relaxed);
}

void PreviewController::restretch()
{
    restretchQueued.store (false, std::memory_order_relaxed);
    if (keepsPitch() && engine.isPlaying() && ! lastRenders.empty())
        stretch (PreviewEngine::StretchStart::stretchedOnly);
}

void PreviewController::queueRestretch()
{
    // Raised before the job is queued: the load thread could otherwise lower it first, leaving it
    // raised with no job waiting and blocking later restretches.
    restretchQueued.store (true, std::memory_order_relaxed);
    addJob ([this] { restretch(); });
}

bool PreviewController::consumeStretchStarted (double& fromBpm, double& toBpm, int& semitones) noexcept
{
    if (! stretchStartedPending.exchange (false, std::memory_order_acq_rel))
        return false;
    fromBpm = static_cast<double> (stretchStartedRenderBpm.load (std::memory_order_relaxed));
    toBpm = stretchStartedHostBpm.load (std::memory_order_relaxed);
    semitones = stretchStartedSemitones.load (std::memory_order_relaxed);
    return true;
}

bool PreviewController::consumePreviewFailure (LoadOutcome& outcome) noexcept
{
    // Swapping in started, which stands for no news, makes each failure reported once.
    outcome = previewFailure.exchange (LoadOutcome::started, std::memory_order_acq_rel);
    return outcome != LoadOutcome::started;
}

void PreviewController::prefetch (std::vector<RenderMap> neighbours)
{
    std::vector<std::function<void()>> jobs;
    jobs.reserve (neighbours.size());
    // Each job owns its map but reads the tempo when it runs, so a prefetch that waited uses the
    // tempo of that moment.
    for (auto& renders : neighbours)
        jobs.push_back (
            [this, map = std::move (renders)]
            { engine.prefetchRenders (map, static_cast<double> (selectionBpm.load()), &loadThread.getStopFlag()); });

    loadThread.replaceBackgroundJobs (std::move (jobs));
}

void PreviewController::addJob (std::function<void()> job)
{
    loadThread.addJob (std::move (job));
}

void PreviewController::cancelJobs (int timeoutMs)
{
    // The result is dropped: after a timeout the cancelled job may still be running when this
    // returns.
    loadThread.cancelJobs (timeoutMs);
    // A dropped restretch may be asked for again.
    restretchQueued.store (false, std::memory_order_relaxed);
}

void PreviewController::notifyBpmChanged (int bpm) noexcept
{
    selectionBpm.exchange (bpm);
    // Two changes between polls, say 120 and then 128, reach the poll as 128 alone.
    bpmChangedValue.store (bpm, std::memory_order_relaxed);
    bpmChangedPending.store (true, std::memory_order_release);
    // The tempo is back among the renders: a mismatch still waiting for the poll is out of date.
    bpmMismatchPending.store (false, std::memory_order_release);
}

void PreviewController::notifyBpmMismatch() noexcept
{
    bpmMismatchPending.store (true, std::memory_order_release);
}

bool PreviewController::consumeBpmChanged (int& bpm) noexcept
{
    if (! bpmChangedPending.exchange (false, std::memory_order_acq_rel))
        return false;

    bpm = bpmChangedValue.load (std::memory_order_relaxed);
    return true;
}

void PreviewController::pickPreviewTempo (int bpm) noexcept
{
    if (isSupportedRenderTempo (bpm))
        previewTempoPick.store (bpm, std::memory_order_relaxed);
}

void PreviewController::forgetPreviewTempoPick() noexcept
{
    // The audio thread calls this for each block that carries a host tempo, so it writes only when
    // there is a pick to clear.
    if (previewTempoPick.load (std::memory_order_relaxed) != 0)
        previewTempoPick.store (0, std::memory_order_relaxed);
}

bool PreviewController::consumeBpmMismatch() noexcept
{
    return bpmMismatchPending.exchange (false, std::memory_order_acq_rel);
}

} // namespace alc
