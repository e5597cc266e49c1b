#include "plugin/PreviewController.h"

#include "engine/RenderTempos.h"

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

void PreviewController::loadRenders (const RenderMap& renders)
{
    const auto outcome =
        engine.loadRenders (renders, static_cast<double> (selectionBpm.load()), &loadThread.getStopFlag());

    // A cancel is no failure: the producer asked for something else.
    if (outcome != LoadOutcome::cancelled)
        previewFailure.store (outcome, std::memory_order_release);
}

bool PreviewController::consumePreviewFailure (LoadOutcome& outcome) noexcept
{
    outcome = previewFailure.exchange (LoadOutcome::started, std::memory_order_acq_rel);
    return outcome != LoadOutcome::started;
}

void PreviewController::prefetch (std::vector<RenderMap> neighbours)
{
    std::vector<std::function<void()>> jobs;
    jobs.reserve (neighbours.size());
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
    loadThread.cancelJobs (timeoutMs);
}

void PreviewController::notifyBpmChanged (int bpm) noexcept
{
    selectionBpm.exchange (bpm);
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
    if (previewTempoPick.load (std::memory_order_relaxed) != 0)
        previewTempoPick.store (0, std::memory_order_relaxed);
}

bool PreviewController::consumeBpmMismatch() noexcept
{
    return bpmMismatchPending.exchange (false, std::memory_order_acq_rel);
}

} // namespace alc
