/*
 * Drives the preview engine and its controller from several real threads and checks that output
 * stays finite and bounded, that a stop still works afterwards and that no job outlives the
 * controller. In the first test the loader sets the pace: its flag lets the other threads finish.
 * In the second the main thread queues and cancels jobs while an audio thread processes until told
 * to stop. The threads report through atomics, and the main thread makes the assertions.
 */
#include "AudioFixtures.h"
#include "EngineTestSupport.h"
#include "plugin/PreviewController.h"
#include "support/DiagnosticLog.h"
#include "tests/TestUtilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace engine_testing;

// Every thread that meets the engine in a plug-in at once: the loading thread installing
// loops, the message thread stopping, polling and setting the volume, a host thread
// preparing, and the audio thread processing with a transport that starts and stops.
// Built on its own so a ThreadSanitizer build can run just this program.
TEST (EngineConcurrency, LoadsStopsVolumeChangesAndProcessingRunTogether)
{
    const auto folder = testing_utilities::freshFolder ("concurrency");
    std::vector<std::string> paths;
    // The loops are 6000, 7000 and 8000 frames long at 200, 250 and 300 Hz, so replacing one
    // changes both length and content. Their 48000 Hz rate also differs from the 44100 Hz the
    // engine starts with.
    for (int i = 0; i < 3; ++i)
        paths.push_back (
            audio_fixtures::writeWav (folder.getChildFile ("loop" + juce::String (i) + ".wav"),
                                      audio_fixtures::makeTone (2, 6000 + i * 1000, 48000.0, 200.0 + i * 50), 48000.0)
                .getFullPathName()
                .toStdString());

    alc::PreviewEngine engine;
    engine.prepare (44100.0, 256);
    engine.setVolume (0.9f);
    alc::DiagnosticLog::getInstance().flushPending();

    std::atomic<bool> loadsDone {false};
    std::atomic<int> audibleBlocks {0};
    std::atomic<bool> badSample {false};

    std::thread loader (
        [&]
        {
            // The file for 120 rotates by three and the last argument by two, so six combinations
            // recur over the 150 loads.
            for (int i = 0; i < 150; ++i)
                engine.loadRenders ({{120, paths[(size_t) i % paths.size()]}, {145, paths[0]}},
                                    i % 2 == 0 ? 120.0 : 140.0);
            loadsDone = true;
        });

    std::thread messageThread (
        [&]
        {
            // The seed fixes the sequence of choices, but how they fall between the other threads'
            // calls varies from run to run.
            juce::Random random (3);
            while (! loadsDone)
            {
                engine.setVolume (random.nextFloat());
                if (random.nextInt (10) == 0)
                    engine.requestStop();
                engine.consumePlaybackStopped();
                // The values are discarded; the calls matter because they read engine state while
                // other threads change it.
                juce::ignoreUnused (engine.isPlaying(), engine.getProgress(), engine.getWaveformPeaks());
                if (random.nextInt (20) == 0)
                    alc::DiagnosticLog::getInstance().flushPending();
                std::this_thread::yield();
            }
        });

    std::thread hostThread (
        [&]
        {
            // Up to five rate changes, 5 ms apart, ending early once the loads are done.
            for (int i = 0; i < 5 && ! loadsDone; ++i)
            {
                engine.prepare (i % 2 == 0 ? 48000.0 : 44100.0, 256);
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });

    std::thread audioThread (
        [&]
        {
            ScriptedPlayHead host;
            juce::AudioBuffer<float> block (2, 256);
            double ppq = 0.0;
            // At least 64 blocks run even if the loads finish first, enough to include both a
            // stopped and a playing stretch.
            for (int b = 0; ! loadsDone || b < 64; ++b)
            {
                // Blocks 0 to 39 are stopped, 40 to 79 play, and so on. Each playing block
                // advances 0.05 beats, while 256 frames at 44100 Hz and 120 BPM last about 0.012,
                // so the engine sees a position that keeps jumping ahead.
                if ((b / 40) % 2 == 0)
                    host.stop (ppq);
                else
                    host.play (ppq += 0.05);

                block.clear();
                engine.process (block, b % 7 == 0 ? nullptr : &host, 120.0);

                const auto magnitude = block.getMagnitude (0, 256);
                // The tones peak at 0.5 and the volume stays below 1, so 2.0 leaves ample room for
                // overlapping loops while still catching corrupt samples.
                if (! std::isfinite (magnitude) || magnitude > 2.0f)
                    badSample = true;
                if (magnitude > 0.0f)
                    ++audibleBlocks;
            }
        });

    // Joined before the checks so the results are final; the threads also hold references to
    // locals of this test.
    for (auto* thread : {&loader, &messageThread, &hostThread, &audioThread})
        thread->join();

    EXPECT_FALSE (badSample);
    EXPECT_GT (audibleBlocks.load(), 0);

    // Whatever the threads left behind, a stop still ends the preview.
    engine.requestStop();
    juce::AudioBuffer<float> block (2, 256);
    // The engine may need several blocks to finish stopping. 64 blocks of 256 frames allow it
    // roughly a third of a second.
    for (int b = 0; b < 64 && engine.isPlaying(); ++b)
    {
        block.clear();
        engine.process (block, nullptr, 120.0);
    }
    EXPECT_FALSE (engine.isPlaying());
    alc::DiagnosticLog::getInstance().flushPending();
}

// The controller's load thread against the message thread that queues and cancels loads, and
// the audio thread that plays them, until the controller is destroyed with a load running.
TEST (EngineConcurrency, LoadsQueuedAndCancelledWhilePlayingEndWithTheController)
{
    const auto folder = testing_utilities::freshFolder ("controller-concurrency");
    std::vector<std::string> paths;
    for (int i = 0; i < 2; ++i)
        paths.push_back (audio_fixtures::writeWav (folder.getChildFile ("loop" + juce::String (i) + ".wav"),
                                                   audio_fixtures::makeTone (2, 60000, 48000.0, 300.0 + i * 100),
                                                   48000.0)
                             .getFullPathName()
                             .toStdString());

    alc::PreviewEngine engine;
    engine.prepare (44100.0, 256);
    engine.setVolume (0.9f);
    // Held by pointer so the test can destroy it while the engine and the audio thread carry on.
    auto controller = std::make_unique<alc::PreviewController> (engine);

    std::atomic<bool> done {false};
    std::atomic<int> jobsStarted {0};
    std::atomic<bool> badSample {false};

    std::thread audioThread (
        [&]
        {
            juce::AudioBuffer<float> block (2, 256);
            while (! done)
            {
                block.clear();
                engine.process (block, nullptr, 120.0);
                const auto magnitude = block.getMagnitude (0, 256);
                if (! std::isfinite (magnitude) || magnitude > 2.0f)
                    badSample = true;
            }
        });

    // Jobs use this reference rather than the pointer, because reset() clears the pointer before
    // it deletes the controller and a job may still be running then.
    auto& loads = *controller;
    auto queueLoad = [&] (int i)
    {
        // i is copied because it is gone once queueLoad returns; the rest is captured by reference
        // and outlives the jobs.
        loads.addJob (
            [&, i]
            {
                ++jobsStarted;
                loads.loadRenders ({{120, paths[(size_t) i % paths.size()]}});
            });
    };

    for (int i = 0; i < 60; ++i)
    {
        queueLoad (i);
        // Pauses cycle through 0, 500, 1000 and 1500 microseconds. The cancels at i = 2, 5, 8 and
        // 11 follow pauses of 1000, 500, 0 and 1500, so they meet loads at different stages.
        std::this_thread::sleep_for (std::chrono::microseconds (500 * (i % 4)));
        if (i % 3 == 2)
            loads.cancelJobs (2000);
        if (i % 10 == 0)
            alc::DiagnosticLog::getInstance().flushPending();
    }

    // Destroyed with a load running and another queued: it stops them and joins its thread.
    const auto startedBefore = jobsStarted.load();
    queueLoad (0);
    queueLoad (1);
    // Waits until a job has begun; otherwise the controller could be destroyed before its thread
    // picked anything up.
    while (jobsStarted == startedBefore)
        std::this_thread::yield();
    controller.reset();
    const auto startedAtDestruction = jobsStarted.load();
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_EQ (jobsStarted.load(), startedAtDestruction) << "no job runs after destruction";

    // Set only now, so the audio thread keeps processing throughout the controller's destruction.
    done = true;
    audioThread.join();
    EXPECT_FALSE (badSample);
    EXPECT_GT (startedAtDestruction, 0);
    alc::DiagnosticLog::getInstance().flushPending();
}
