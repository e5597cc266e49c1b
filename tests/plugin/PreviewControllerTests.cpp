#include "engine/LoopPreparation.h"
#include "platform/RegularFile.h"
#include "plugin/PreviewController.h"
#include "tests/TestUtilities.h"
#include "tests/engine/AudioFixtures.h"
#include "tests/engine/WatchedStream.h"

#include <gtest/gtest.h>

#include <atomic>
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
    SlowLoad() { watch->msPerRead = 1; }

    /** Waits until the load is decoding, a few chunks in. */
    bool waitUntilDecoding() const
    {
        for (int i = 0; i < 5000 && watch->bytesRead < 4 * chunkBytes; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return watch->bytesRead >= 4 * chunkBytes;
    }

    static constexpr juce::int64 chunkBytes = alc::framesPerChunk * 2 * (juce::int64) sizeof (float);

    juce::File folder = testing_utilities::freshFolder ("slow-load");
    juce::File render =
        audio_fixtures::writeWav (folder.getChildFile ("slow.wav"), audio_fixtures::makeNoise (2, 441000), 44100.0);
    alc::RenderMap renders {{120, render.getFullPathName().toStdString()}};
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

    std::vector<int> order;
    std::atomic<int> concurrent {0};
    std::atomic<bool> overlapped {false};
    juce::WaitableEvent done;

    for (int i = 0; i < 5; ++i)
        controller.addJob (
            [&, i]
            {
                if (++concurrent > 1)
                    overlapped = true;
                order.push_back (i);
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

    ASSERT_TRUE (started.wait (5000));
    controller.cancelJobs (2000);

    EXPECT_TRUE (firstFinished.load());
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (secondRan.load());
}

TEST (PreviewController, MismatchLeavesSelectionAndIsTakenOnce)
{
    alc::PreviewEngine engine;
    alc::PreviewController controller (engine);

    controller.notifyBpmChanged (145);
    controller.notifyBpmMismatch();
    controller.notifyBpmMismatch();

    EXPECT_EQ (controller.getSelectionBpm(), 145);
    EXPECT_TRUE (controller.consumeBpmMismatch());
    EXPECT_FALSE (controller.consumeBpmMismatch());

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
    auto controller = std::make_unique<alc::PreviewController> (*load.engine);
    controller->addJob ([&loads = *controller, &load] { loads.loadRenders (load.renders); });
    ASSERT_TRUE (load.waitUntilDecoding());

    controller.reset();
    EXPECT_TRUE (load.watch->destroyed.load()) << "the load was over when destruction returned";
    EXPECT_LT (load.watch->bytesRead.load(), load.render.getSize() / 2) << "it stopped mid-decode";
    EXPECT_FALSE (load.engine->isPlaying());

    load.engine.reset();
    const auto readAfterwards = load.watch->bytesRead.load();
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_EQ (load.watch->bytesRead.load(), readAfterwards);
}

TEST (PreviewController, CancelStopsTheRunningLoadWithinAChunkAndLaterLoadsRun)
{
    SlowLoad load;
    alc::PreviewController controller (*load.engine);
    controller.addJob ([&] { controller.loadRenders (load.renders); });
    ASSERT_TRUE (load.waitUntilDecoding());

    // What the editor's destructor does on the message thread: it must not wait for the load.
    controller.cancelJobs (2000);
    EXPECT_TRUE (load.watch->destroyed.load()) << "the running load returned before the cancel did";
    EXPECT_LT (load.watch->bytesRead.load(), load.render.getSize() / 2) << "it stopped mid-decode";
    EXPECT_FALSE (controller.isPlaying());

    // The stop was meant for that load only.
    const auto small =
        audio_fixtures::writeWav (load.folder.getChildFile ("small.wav"), audio_fixtures::makeNoise (2, 3000), 44100.0);
    juce::WaitableEvent loaded;
    controller.addJob (
        [&]
        {
            controller.loadRenders ({{120, small.getFullPathName().toStdString()}});
            loaded.signal();
        });
    ASSERT_TRUE (loaded.wait (5000));
    EXPECT_TRUE (controller.isPlaying());
}
