#pragma once

#include "engine/PreviewEngine.h"
#include "plugin/LoadThread.h"

#include <atomic>
#include <functional>

namespace alc
{

/** The editor's one door to the preview engine: loads previews on its own thread and
    carries the processor's tempo notices to the editor's poll.
*/
class PreviewController
{
public:
    explicit PreviewController (PreviewEngine& engineToControl);

    bool isPlaying() const;
    double getProgress() const;
    bool consumePlaybackStopped();
    std::vector<float> getWaveformPeaks() const;
    void stop();

    /** Loads and starts renders for the current selection tempo, on the calling thread. On the
        load thread it gives up, changing nothing, when the jobs are cancelled. A preview that
        cannot start leaves its reason for the editor's poll; one that starts drops an earlier
        reason, which would describe another element by then.
    */
    void loadRenders (const RenderMap& renders);

    /** Queues a job on the load thread, which runs them one at a time in order. */
    void addJob (std::function<void()> job);

    /** Drops the queued jobs and stops the running load within one chunk of its decoding or
        resampling; waits at most timeoutMs for it.
    */
    void cancelJobs (int timeoutMs);

    /** True while cancelJobs is stopping the running job: a job that waits may watch it. */
    const std::atomic<bool>& getJobStopFlag() const noexcept { return loadThread.getStopFlag(); }

    // Audio thread only.
    void notifyBpmChanged (int bpm) noexcept;
    void notifyBpmMismatch() noexcept;

    // Message thread.
    bool consumeBpmChanged (int& bpm) noexcept;
    bool consumeBpmMismatch() noexcept;
    bool consumePreviewFailure (LoadOutcome& outcome) noexcept;

    int getSelectionBpm() const noexcept { return selectionBpm.load(); }

    /** The producer's preview tempo for when the host gives none (the Standalone): one of the
        render tempos, anything else is ignored. The processor follows it only while the host
        reports no tempo, and forgets it once the host does. Message thread.
    */
    void pickPreviewTempo (int bpm) noexcept;

    // Audio thread: the picked tempo, 0 for none.
    int getPreviewTempoPick() const noexcept { return previewTempoPick.load (std::memory_order_relaxed); }
    void forgetPreviewTempoPick() noexcept;

private:
    PreviewEngine& engine;
    std::atomic<int> selectionBpm {120};
    std::atomic<bool> bpmChangedPending {false};
    // Written before the flag is raised and read after it is taken; atomic so the pair never
    // races even when the audio thread raises the flag again while the poll reads.
    std::atomic<int> bpmChangedValue {0};
    std::atomic<bool> bpmMismatchPending {false};
    std::atomic<int> previewTempoPick {0};
    // Why the last preview could not start, for the poll; started while no reason waits.
    std::atomic<LoadOutcome> previewFailure {LoadOutcome::started};

    // Last, so it is destroyed first: it stops the running load and joins its thread while
    // everything a job uses still exists.
    LoadThread loadThread;
};

} // namespace alc
