#pragma once

#include "engine/PreviewEngine.h"
#include "plugin/LoadThread.h"

#include <atomic>
#include <functional>
#include <vector>

namespace alc
{

/** How a preview sounds at a host tempo other than its render's. */
struct PreviewPitch
{
    /** Stretched to the tempo, keeping its pitch, instead of sped up or slowed down with it. */
    bool keepPitch = false;
    /** Semitones the stretched preview is moved by. */
    int transposeSemitones = 0;
};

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
    void loadRenders (const RenderMap& renders, PreviewPitch pitch = {});

    /** Whether the preview playing now keeps its pitch; the processor then lets it play on
        through tempo changes, which restretch() follows.
    */
    bool keepsPitch() const noexcept { return keepingPitch.load (std::memory_order_relaxed); }

    /** True while a preview that keeps its pitch plays a stretch made for another tempo than
        the host's now. Message thread: the editor's poll then queues restretch().
    */
    bool needsRestretch() const noexcept;

    /** Queues restretch() on the load thread; needsRestretch() is false until it runs. */
    void queueRestretch();

    /** Stretches the preview that keeps its pitch again, for the host's tempo now; what plays
        goes on in time (sped up or slowed down) until the new stretch takes over. Load thread.
    */
    void restretch();

    /** What the last stretched loop that started was made of, for the page; false when none
        started since the last call.
    */
    bool consumeStretchStarted (double& fromBpm, double& toBpm, int& semitones) noexcept;

    /** Prepares, into the engine's loop cache, the renders each element of neighbours would
        play at the selection tempo (read when each one's turn comes), so that auditioning them
        next starts at once. Runs on the load thread behind every queued job, one neighbour
        after another; replaces the neighbours of an earlier call that are still waiting.
    */
    void prefetch (std::vector<RenderMap> neighbours);

    /** Queues a job on the load thread, which runs them one at a time in order and ahead of
        every prefetch.
    */
    void addJob (std::function<void()> job);

    /** Drops the queued jobs and stops the running load within one chunk of its decoding or
        resampling; waits at most timeoutMs for it.
    */
    void cancelJobs (int timeoutMs);

    /** True while cancelJobs is stopping the running job: a job that waits may watch it. */
    const std::atomic<bool>& getJobStopFlag() const noexcept { return loadThread.getStopFlag(); }

    // Audio thread only.
    void notifyHostTempo (double bpm) noexcept { hostTempo.store (bpm, std::memory_order_relaxed); }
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
    void stretch (PreviewEngine::StretchStart start);

    PreviewEngine& engine;
    std::atomic<int> selectionBpm {120};
    std::atomic<bool> bpmChangedPending {false};
    // Written before the flag is raised and read after it is taken; atomic so the pair never
    // races even when the audio thread raises the flag again while the poll reads.
    std::atomic<int> bpmChangedValue {0};
    std::atomic<bool> bpmMismatchPending {false};
    std::atomic<int> previewTempoPick {0};

    // The host's tempo as the audio thread last saw it, and what the stretch that plays (or is
    // being made) was made for; 0 for none.
    std::atomic<double> hostTempo {0.0};
    std::atomic<double> stretchedFor {0.0};
    std::atomic<bool> keepingPitch {false};
    std::atomic<bool> restretchQueued {false};
    // The last preview that keeps its pitch, for restretch(); load thread only.
    RenderMap lastRenders;
    PreviewPitch lastPitch;
    // What the last stretch that started was made of, for the poll.
    std::atomic<bool> stretchStartedPending {false};
    std::atomic<std::int32_t> stretchStartedRenderBpm {0};
    std::atomic<double> stretchStartedHostBpm {0.0};
    std::atomic<int> stretchStartedSemitones {0};
    // Why the last preview could not start, for the poll; started while no reason waits.
    std::atomic<LoadOutcome> previewFailure {LoadOutcome::started};

    // Last, so it is destroyed first: it stops the running load and joins its thread while
    // everything a job uses still exists.
    LoadThread loadThread;
};

} // namespace alc
