/*
 * Tests how preview loads are queued, cancelled, overtaken and reused, and how tempo changes reach
 * the choice of render and its stretching. Most of the work runs on a load thread while the test
 * acts from outside, so the tests first bring that thread to a known point, with a slowed stream
 * or a job that waits, and only then cancel, queue or destroy. Streams handed to the engine show
 * what was opened and how much was read. The engine has to outlive the controller built on it,
 * which is why it is declared first or reset last.
 */
#include "engine/LoopPreparation.h"
#include "engine/TimeStretch.h"
#include "platform/RegularFile.h"
#include "plugin/LoadThread.h"
#include "plugin/PreviewController.h"
#include "tests/TestUtilities.h"
#include "tests/engine/AudioFixtures.h"
#include "tests/engine/WatchedStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

using engine_testing::StreamWatch;
using engine_testing::WatchedStream;

namespace
{
/** A load that reads its render slowly, as from a sluggish disk, through an engine that lets
    the test watch the reading: 10 seconds of stereo floats take about a second to read whole.
*/
struct SlowLoad
{
    // The members are built before this body runs, and the engine's opener holds the same watch,
    // so the delay is set before the first stream is opened.
    SlowLoad() { watch->msPerRead = 1; }

    /** Waits until the load is decoding, a few chunks in. */
    bool waitUntilDecoding() const
    {
        // Bounded to 5000 sleeps, so a load that never starts fails the test instead of hanging
        // it.
        for (int i = 0; i < 5000 && watch->bytesRead < 4 * chunkBytes; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return watch->bytesRead >= 4 * chunkBytes;
    }

    /** Plays a short render through the controller's job queue, as a play after the slow load
        would; true once it has loaded.
    */
    bool playSomethingElse (alc::PreviewController& controller) const
    {
        const auto small =
            audio_fixtures::writeWav (folder.getChildFile ("small.wav"), audio_fixtures::makeNoise (2, 3000), 44100.0);
        juce::WaitableEvent loaded;
        controller.addJob (
            [&]
            {
                controller.loadRenders ({{120, small.getFullPathName().toStdString()}});
                loaded.signal();
            });
        // True says only that the load call returned in time; whether anything plays is left for
        // the caller to check.
        return loaded.wait (5000);
    }

    // One chunk of stereo floats at 8 bytes a frame. The 441000 frames of the slow render come to
    // about 3.5 MB, so a load stopped mid-decode has to stay under roughly 1.76 MB.
    static constexpr juce::int64 chunkBytes = alc::framesPerChunk * 2 * (juce::int64) sizeof (float);

    // The order of these members matters: the render is written into the folder, the map takes the
    // render's path, and the engine's opener copies the watch pointer.
    juce::File folder = testing_utilities::freshFolder ("slow-load");
    juce::File render =
        audio_fixtures::writeWav (folder.getChildFile ("slow.wav"), audio_fixtures::makeNoise (2, 441000), 44100.0);
    alc::RenderMap renders {{120, render.getFullPathName().toStdString()}};
    // Shared with the opener and its streams, so the counts can still be read after the engine is
    // gone.
    std::shared_ptr<StreamWatch> watch = std::make_shared<StreamWatch>();
    std::unique_ptr<alc::PreviewEngine> engine = std::make_unique<alc::PreviewEngine> (
        [watch = watch] (const std::string& path) -> std::unique_ptr<juce::InputStream>
        { return std::make_unique<WatchedStream> (alc::platform::RegularFileInputStream::open (path), watch); });
};
} // namespace

TEST (PreviewController, JobsRunOneAtATimeInQueueOrder)
{
    alc::PreviewEngine engine;
    alc::PreviewController controller (engine);

    // Has no lock of its own: the jobs push one after another, and the last one signals done after
    // its push, before the test reads the list.
    std::vector<int> order;
    std::atomic<int> concurrent {0};
    std::atomic<bool> overlapped {false};
    juce::WaitableEvent done;

    for (int i = 0; i < 5; ++i)
        controller.addJob (
            [&, i]
            {
                // Counts the jobs inside at this moment. A second one entering while the first
                // still sleeps brings it to 2 and sets the flag for good.
                if (++concurrent > 1)
                    overlapped = true;
                order.push_back (i);
                // Keeps the job open for a while, so that jobs running side by side would really
                // meet.
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                --concurrent;
                if (i == 4)
                    done.signal();
            });

    ASSERT_TRUE (done.wait (5000));
    EXPECT_FALSE (overlapped.load());
    EXPECT_EQ (order, (std::vector<int> {0, 1, 2, 3, 4}));
}

TEST (PreviewController, CancelDropsQueuedJobsAndWaitsForTheRunningOne)
{
    alc::PreviewEngine engine;
    alc::PreviewController controller (engine);

    juce::WaitableEvent started;
    std::atomic<bool> firstFinished {false};
    std::atomic<bool> secondRan {false};

    controller.addJob (
        [&]
        {
            started.signal();
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            firstFinished = true;
        });
    controller.addJob ([&] { secondRan = true; });

    // The first job must be running, not just queued, when the cancel comes; otherwise it would be
    // dropped as well and firstFinished would stay false.
    ASSERT_TRUE (started.wait (5000));
    controller.cancelJobs (2000);

    // The job sleeps 50 ms and the cancel may wait up to 2000 ms, so a cancel that returned
    // without waiting would find this still false.
    EXPECT_TRUE (firstFinished.load());
    // Leaves time for the second job to run, had it stayed in the queue.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (secondRan.load());
}

TEST (PreviewController, MismatchLeavesSelectionAndIsTakenOnce)
{
    alc::PreviewEngine engine;
    alc::PreviewController controller (engine);

    controller.notifyBpmChanged (145);
    controller.notifyBpmMismatch();
    // Two notices with no consume between them count as one: the first consume below takes them
    // both.
    controller.notifyBpmMismatch();

    EXPECT_EQ (controller.getSelectionBpm(), 145);
    EXPECT_TRUE (controller.consumeBpmMismatch());
    EXPECT_FALSE (controller.consumeBpmMismatch());

    // 7 is a value no notice carried, so it shows whether a consume wrote to the argument.
    int bpm = 7;
    EXPECT_TRUE (controller.consumeBpmChanged (bpm));
    EXPECT_EQ (bpm, 145);
    bpm = 7;
    EXPECT_FALSE (controller.consumeBpmChanged (bpm));
    EXPECT_EQ (bpm, 7) << "a false consume leaves the out-argument alone";
}

TEST (PreviewController, DestructionStopsALoadMidDecodeAndJoinsItsThread)
{
    // Closing a project while a slow load runs: the controller and then the engine go while the
    // load thread is inside the decoder. Nothing may run on after them (AddressSanitizer
    // watches for any use of the freed engine).
    SlowLoad load;
    // Held by pointer so that the test can destroy it at a chosen moment, while the load is
    // running.
    auto controller = std::make_unique<alc::PreviewController> (*load.engine);
    // Captures the controller itself rather than the unique_ptr, which reset() changes on this
    // thread while the job may still be using it.
    controller->addJob ([&loads = *controller, &load] { loads.loadRenders (load.renders); });
    ASSERT_TRUE (load.waitUntilDecoding());

    controller.reset();
    EXPECT_TRUE (load.watch->destroyed.load()) << "the load was over when destruction returned";
    // Without the stop, destruction could also have returned late, after reading the file whole;
    // the byte count tells the two apart.
    EXPECT_LT (load.watch->bytesRead.load(), load.render.getSize() / 2) << "it stopped mid-decode";
    EXPECT_FALSE (load.engine->isPlaying());

    load.engine.reset();
    // Any read after this point would come from a load that outlived both the controller and the
    // engine, and would move the count.
    const auto readAfterwards = load.watch->bytesRead.load();
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_EQ (load.watch->bytesRead.load(), readAfterwards);
}

TEST (PreviewController, CancelStopsTheRunningLoadWithinAChunkAndLaterLoadsRun)
{
    SlowLoad load;
    alc::PreviewController controller (*load.engine);
    controller.addJob ([&] { controller.loadRenders (load.renders); });
    // A load that was still queued would simply be dropped by the cancel, without opening a
    // stream, and the checks on the watch would say nothing about stopping a running one.
    ASSERT_TRUE (load.waitUntilDecoding());

    // What the editor's destructor does on the message thread: it must not wait for the load.
    controller.cancelJobs (2000);
    EXPECT_TRUE (load.watch->destroyed.load()) << "the running load returned before the cancel did";
    EXPECT_LT (load.watch->bytesRead.load(), load.render.getSize() / 2) << "it stopped mid-decode";
    EXPECT_FALSE (controller.isPlaying());

    // The stop was meant for that load only.
    ASSERT_TRUE (load.playSomethingElse (controller));
    // A stop request left standing would have ended this second load too, and nothing would play.
    EXPECT_TRUE (controller.isPlaying());
}

namespace
{
/** A load thread held busy by a first job until released, so that a test can queue behind
    it, and the order in which the jobs it queues run.
*/
struct HeldLoadThread
{
    HeldLoadThread()
    {
        // Occupies the thread, for 5 seconds at most, so that what a test queues next stays in the
        // queue until runUntil releases it.
        thread.addJob ([this] { released.wait (5000); });
    }

    // Only builds the job; the name is copied into it, while the list and the events are used
    // through this object, which has to outlive the run.
    std::function<void()> job (std::string name)
    {
        return [this, name]
        {
            const std::lock_guard lock (mutex);
            order.push_back (name);
            // Signals after the push, so the list already holds the last name when runUntil wakes.
            if (name == lastName)
                last.signal();
        };
    }

    /** Releases the first job and waits until the job called lastJob has run. */
    std::vector<std::string> runUntil (const std::string& lastJob)
    {
        // Written without the lock, and so before the release: the queued jobs read it, and they
        // cannot start while the first job waits.
        lastName = lastJob;
        released.signal();
        EXPECT_TRUE (last.wait (5000)) << lastJob << " never ran";
        // Anything wrongly still queued behind it would run now.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        const std::lock_guard lock (mutex);
        return order;
    }

    std::mutex mutex;
    std::vector<std::string> order;
    std::string lastName;
    juce::WaitableEvent released, last;
    // Declared last and so destroyed first, while the mutex, the list and the events its jobs use
    // still exist.
    alc::LoadThread thread;
};
} // namespace

TEST (LoadThread, ExplicitJobsOvertakeQueuedBackgroundJobs)
{
    HeldLoadThread held;
    // The background jobs are queued first on purpose: in plain queue order the prefetches would
    // come out ahead of the plays.
    held.thread.replaceBackgroundJobs ({held.job ("prefetch 1"), held.job ("prefetch 2")});
    held.thread.addJob (held.job ("play 1"));
    held.thread.addJob (held.job ("play 2"));

    EXPECT_EQ (held.runUntil ("prefetch 2"),
               (std::vector<std::string> {"play 1", "play 2", "prefetch 1", "prefetch 2"}));
}

TEST (LoadThread, NewBackgroundJobsReplaceTheStaleOnes)
{
    HeldLoadThread held;
    held.thread.replaceBackgroundJobs ({held.job ("stale 1"), held.job ("stale 2")});
    held.thread.replaceBackgroundJobs ({held.job ("fresh")});

    // A stale job that was kept would show in the list, whether it ran before "fresh" or in the
    // short wait after it.
    EXPECT_EQ (held.runUntil ("fresh"), (std::vector<std::string> {"fresh"}));
}

TEST (LoadThread, CancelDropsBackgroundJobsToo)
{
    HeldLoadThread held;
    held.thread.replaceBackgroundJobs ({held.job ("prefetch")});
    held.thread.addJob (held.job ("play"));
    // Cancelled while the first job still holds the thread, so nothing queued can have started.
    held.thread.cancelJobs (0);
    // Gives runUntil a job to wait for, and shows that the thread still takes work after a cancel.
    held.thread.addJob (held.job ("after"));

    EXPECT_EQ (held.runUntil ("after"), (std::vector<std::string> {"after"}));
}

TEST (LoadThread, AnExplicitJobStopsTheRunningBackgroundJob)
{
    // A plain thread instead of a held one, because here the background job itself has to be the
    // one running.
    alc::LoadThread thread;
    juce::WaitableEvent backgroundStarted, explicitRan;
    std::atomic<bool> backgroundStopped {false};

    thread.replaceBackgroundJobs ({[&]
                                   {
                                       backgroundStarted.signal();
                                       // Ends early only when the stop flag rises. Left alone it
                                       // would go on for about 5 seconds, well over the 1000 ms
                                       // allowed at the end.
                                       for (int i = 0; i < 5000 && ! thread.getStopFlag().load(); ++i)
                                           std::this_thread::sleep_for (std::chrono::milliseconds (1));
                                       // Recorded inside the job, since the flag is expected to be
                                       // down again once the explicit job runs.
                                       backgroundStopped = thread.getStopFlag().load();
                                   }});
    ASSERT_TRUE (backgroundStarted.wait (5000));

    const auto asked = juce::Time::getMillisecondCounterHiRes();
    thread.addJob (
        [&]
        {
            EXPECT_FALSE (thread.getStopFlag().load()) << "the stop was meant for the background job only";
            explicitRan.signal();
        });
    ASSERT_TRUE (explicitRan.wait (5000));
    EXPECT_TRUE (backgroundStopped.load());
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - asked, 1000.0);
}

TEST (PreviewController, APrefetchedNeighbourPlaysWithoutDecoding)
{
    const auto folder = testing_utilities::freshFolder ("prefetch");
    const auto render =
        audio_fixtures::writeWav (folder.getChildFile ("next.wav"), audio_fixtures::makeNoise (2, 30000), 44100.0);
    // Counts the streams opened. The opener keeps its own share of the counter, which the test
    // reads at the end.
    auto opens = std::make_shared<std::atomic<int>> (0);
    alc::PreviewEngine engine (
        [opens] (const std::string& path) -> std::unique_ptr<juce::InputStream>
        {
            ++*opens;
            return alc::platform::RegularFileInputStream::open (path);
        });
    engine.prepare (44100.0, 512);
    alc::PreviewController controller (engine);
    const alc::RenderMap renders {{120, render.getFullPathName().toStdString()}};

    controller.prefetch ({renders});
    // A prefetch gives no signal when it is done, so the test polls the cache until the loop
    // appears.
    for (int i = 0; i < 5000 && engine.getLoopCache().getNumLoops() == 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_EQ (engine.getLoopCache().getNumLoops(), 1u);
    EXPECT_FALSE (controller.isPlaying()) << "a prefetch plays nothing";
    EXPECT_TRUE (controller.getWaveformPeaks().empty()) << "nor shows its peaks";

    juce::WaitableEvent loaded;
    controller.addJob (
        [&]
        {
            controller.loadRenders (renders);
            loaded.signal();
        });
    ASSERT_TRUE (loaded.wait (5000));
    EXPECT_TRUE (controller.isPlaying());
    // The one open was the prefetch's; the play took its loop from the cache without touching the
    // file.
    EXPECT_EQ (opens->load(), 1);
    EXPECT_EQ (controller.getWaveformPeaks().size(), 128u);
}

TEST (PreviewController, APlayOvertakesARunningPrefetchWhichIsNotKept)
{
    SlowLoad load;
    alc::PreviewController controller (*load.engine);
    controller.prefetch ({load.renders});
    // The prefetch has to be under way; one still waiting in the queue would be overtaken without
    // having to stop.
    ASSERT_TRUE (load.waitUntilDecoding());

    ASSERT_TRUE (load.playSomethingElse (controller));

    EXPECT_TRUE (controller.isPlaying());
    EXPECT_TRUE (load.watch->destroyed.load()) << "the prefetch had given up";
    EXPECT_LT (load.watch->bytesRead.load(), load.render.getSize() / 2) << "it stopped mid-decode";
    // Had the prefetch run to its end, its loop would be here as a second one.
    EXPECT_EQ (load.engine->getLoopCache().getNumLoops(), 1u) << "only the played loop is cached";
}

TEST (PreviewController, ATempoCrossingPreparesTheNewRenderAheadAndComesBackToTheCachedOne)
{
    const auto folder = testing_utilities::freshFolder ("tempo-crossing");
    alc::RenderMap renders;
    // Different seeds give the two renders different noise, so their peaks can tell which one
    // plays.
    for (const auto [bpm, seed] : {std::pair {120, 1}, std::pair {133, 2}})
        renders[bpm] = audio_fixtures::writeWav (folder.getChildFile (juce::String (bpm) + ".wav"),
                                                 audio_fixtures::makeNoise (2, 30000, seed), 44100.0)
                           .getFullPathName()
                           .toStdString();

    // Keeps the paths in the order they were opened, so it shows both which render was chosen and
    // whether one was decoded twice.
    auto opened = std::make_shared<std::vector<std::string>>();
    alc::PreviewEngine engine (
        [opened] (const std::string& path) -> std::unique_ptr<juce::InputStream>
        {
            opened->push_back (path);
            return alc::platform::RegularFileInputStream::open (path);
        });
    engine.prepare (44100.0, 512);
    alc::PreviewController controller (engine);

    // Queues a load and waits for it, leaving the choice of render to the controller's current
    // tempo. The assertions in here end only the lambda, not the test.
    const auto play = [&]
    {
        juce::WaitableEvent loaded;
        controller.addJob (
            [&]
            {
                controller.loadRenders (renders);
                loaded.signal();
            });
        ASSERT_TRUE (loaded.wait (5000));
        ASSERT_TRUE (controller.isPlaying());
    };

    // No tempo has been notified yet, and the 120 render is taken, as the first entry of the list
    // checked below shows.
    play();
    const auto peaksAt120 = controller.getWaveformPeaks();

    // The host crosses to 133: what the page asks to prepare now is prepared for 133.
    controller.notifyBpmChanged (133);
    controller.prefetch ({renders});
    // Waits for the second loop, as the one at 120 is already cached from the play.
    for (int i = 0; i < 5000 && engine.getLoopCache().getNumLoops() < 2; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_EQ (*opened, (std::vector<std::string> {renders[120], renders[133]}));

    play();
    EXPECT_NE (controller.getWaveformPeaks(), peaksAt120) << "the 133 render plays";

    controller.notifyBpmChanged (120);
    play();
    EXPECT_EQ (controller.getWaveformPeaks(), peaksAt120);
    EXPECT_EQ (opened->size(), 2u) << "each render was decoded once";
}

// Pitch-keeping previews need Rubber Band, which Windows builds lack: there Key lock follows the
// tempo by speed.
namespace
{
/** A full 32 beats of a tone at 120 BPM, mono at the host's rate, as the only render. */
alc::RenderMap toneRenderAt120 (const char* folderName)
{
    const auto folder = testing_utilities::freshFolder (folderName);
    // 32 beats at 120 BPM last 16 seconds, and 16 times 44100 gives the 705600 frames.
    const auto render = audio_fixtures::writeWav (folder.getChildFile ("tone_120.wav"),
                                                  audio_fixtures::makeTone (1, 705600, 44100.0, 440.0), 44100.0);
    return {{120, render.getFullPathName().toStdString()}};
}
} // namespace

#if ! defined(_WIN32)
TEST (PreviewController, APreviewKeepingItsPitchIsStretchedForTheHostTempoAndAgainWhenItChanges)
{
    const auto renders = toneRenderAt120 ("keep-pitch");
    alc::PreviewEngine engine;
    engine.prepare (44100.0, 512);
    alc::PreviewController controller (engine);

    // The tempo comes before the load, because the load stretches for the tempo known at that
    // time.
    controller.notifyHostTempo (126.0);
    // Called directly and not as a job, so the load is over when it returns and the checks need no
    // waiting.
    controller.loadRenders (renders, {true, 0});
    EXPECT_TRUE (engine.isPlaying());
    EXPECT_TRUE (controller.keepsPitch());
    EXPECT_FALSE (controller.needsRestretch());

    double from = 0.0, to = 0.0;
    // Starts at -1 so that the 0 expected below must have been written by the consume.
    int semitones = -1;
    ASSERT_TRUE (controller.consumeStretchStarted (from, to, semitones));
    EXPECT_EQ (from, 120.0);
    EXPECT_EQ (to, 126.0);
    EXPECT_EQ (semitones, 0);

    // The host moves on: the stretch is out of date once, until the restretch runs.
    controller.notifyHostTempo (100.0);
    ASSERT_TRUE (controller.needsRestretch());
    controller.restretch();
    EXPECT_FALSE (controller.needsRestretch());
    // The first report was consumed above, so this one can only come from the restretch.
    ASSERT_TRUE (controller.consumeStretchStarted (from, to, semitones));
    EXPECT_EQ (to, 100.0);
    // Loading made the loop that follows the speed and the stretch to 126, and the restretch added
    // the one to 100; the older stretch stays cached.
    EXPECT_EQ (engine.getLoopCache().getNumLoops(), 3u) << "the varispeed loop and both stretches";

    // Back to a preview that follows the tempo by speed: nothing more to stretch.
    controller.loadRenders (renders);
    EXPECT_FALSE (controller.keepsPitch());
    controller.notifyHostTempo (133.0);
    EXPECT_FALSE (controller.needsRestretch());
}
#else
TEST (PreviewController, WhereNothingCanStretchKeyLockPlaysTheLoopThatFollowsTheTempo)
{
    // Everything below rests on this: where stretching worked, a stretch would be expected to
    // start.
    ASSERT_FALSE (alc::canStretch());
    alc::PreviewEngine engine;
    engine.prepare (44100.0, 512);
    alc::PreviewController controller (engine);

    controller.notifyHostTempo (126.0);
    // Asks for the pitch to be kept, which cannot be done here; the load still has to start
    // playing, and without reporting a failure.
    controller.loadRenders (toneRenderAt120 ("keep-pitch-unavailable"), {true, 0});
    EXPECT_TRUE (engine.isPlaying());

    auto outcome = alc::LoadOutcome::started;
    EXPECT_FALSE (controller.consumePreviewFailure (outcome))
        << "a failure was reported: " << static_cast<int> (outcome);
    double from = 0.0, to = 0.0;
    int semitones = 0;
    // No stretch may be announced either, since none was begun.
    EXPECT_FALSE (controller.consumeStretchStarted (from, to, semitones));

    // A new host tempo asks for no stretch that could only fail.
    controller.notifyHostTempo (100.0);
    EXPECT_FALSE (controller.needsRestretch());
}
#endif
