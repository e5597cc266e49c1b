#include "plugin/PreviewController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
