/*
 * Plays known loops through a PreviewEngine and works out from the output samples where the engine
 * read and at what gain. Position loops encode the read position in the sample value, while
 * constant loops make the output equal to the gain times a fixed level. The scripted host switches
 * the engine between free-running and synced playback, with one fading block in between. Ramps
 * have a length only after prepare: tests that skip it see gains change at once, and tests that
 * call it set the volume again afterwards and let the ramps settle before measuring.
 */
#include "AudioFixtures.h"
#include "EngineTestSupport.h"
#include "engine/LoopPhase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

using namespace engine_testing;
using Access = alc::PreviewEngineTestAccess;

namespace
{
/** A loop whose samples tell where they were read: sample i holds i / 1024 (exact in floats). */
std::unique_ptr<alc::LoopBuffer> positionLoop (int length, int numChannels = 1)
{
    // The second channel lies 0.5 higher, which readPosition shows as 512 positions, so a swapped
    // or mixed channel is easy to tell.
    return makeLoop (audio_fixtures::makeAudio (numChannels, length,
                                                [] (int c, int i) { return (float) i / 1024.0f + (float) c * 0.5f; }));
}

double readPosition (const juce::AudioBuffer<float>& out, int i, int channel = 0)
{
    return out.getSample (channel, i) * 1024.0;
}

class PlaybackTest : public ::testing::Test
{
protected:
    // Without a prepare here, samples come out at full level from the first block, which the exact
    // position checks rely on.
    void SetUp() override { engine.setVolume (1.0f); }

    /** Starts a loop with the host playing, past the one fading block: the engine is synced. */
    void startSynced (std::unique_ptr<alc::LoopBuffer> loop)
    {
        engine.installLoop (std::move (loop));
        host.play (0.0);
        // This block sees the host start and is spent on the fade, so the next one is the first to
        // follow the host's position.
        processBlock (engine, 512, &host);
    }

    alc::PreviewEngine engine;
    ScriptedPlayHead host;
};
} // namespace

TEST (LoopPhase, MapsQuarterNotesOntoTheLoop)
{
    EXPECT_EQ (alc::loopPhase (0.0), 0.0);
    EXPECT_EQ (alc::loopPhase (32.0), 0.0);
    EXPECT_EQ (alc::loopPhase (64.0), 0.0);
    EXPECT_EQ (alc::loopPhase (40.0), 0.25);
    EXPECT_EQ (alc::loopPhase (-1.0), 31.0 / 32.0);
    // Wrapping this tiny negative value adds it to 1, and the sum rounds to exactly 1.0 in a
    // double. Used as a position, that would be one past the loop's last sample.
    EXPECT_EQ (alc::loopPhase (-1.0e-18), 0.0) << "never 1.0";
    EXPECT_EQ (alc::loopPhase (std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ (alc::loopPhase (std::numeric_limits<double>::infinity()), 0.0);
}

TEST_F (PlaybackTest, IdleEngineAddsNothing)
{
    auto out = processBlock (engine, 512, nullptr);
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
    EXPECT_FALSE (engine.isPlaying());
}

TEST_F (PlaybackTest, FreeRunningPlaysFromTheStartAndWraps)
{
    engine.installLoop (positionLoop (1000));

    const auto first = processBlock (engine, 512, nullptr);
    EXPECT_EQ (readPosition (first, 0), 0.0);
    EXPECT_EQ (readPosition (first, 511), 511.0);
    EXPECT_DOUBLE_EQ (engine.getProgress(), 512.0 / 1000.0);

    // The first block used 512 of the 1000 samples, so 488 remain: index 487 reads sample 999 and
    // index 488 starts over. Progress is then (1024 - 1000) / 1000.
    const auto second = processBlock (engine, 512, nullptr);
    EXPECT_EQ (readPosition (second, 487), 999.0);
    EXPECT_EQ (readPosition (second, 488), 0.0);
    EXPECT_DOUBLE_EQ (engine.getProgress(), 24.0 / 1000.0);
}

TEST_F (PlaybackTest, SyncedPlaybackReadsTheHostsPositionInTheLoop)
{
    struct Case
    {
        double ppq;
        double expected;
    };

    startSynced (positionLoop (3200));
    const auto freePositionBefore = Access::freePosition (engine);

    // A loop of 3200 samples has 100 per quarter note. ppq 40 is 8 beats into the second pass,
    // sample 800, and ppq -1 is one beat before the end, sample 3100. The jumps between cases must
    // land on the first sample of the block.
    for (const auto& c : {Case {0.0, 0.0}, Case {32.0, 0.0}, Case {64.0, 0.0}, Case {40.0, 800.0}, Case {-1.0, 3100.0}})
    {
        host.play (c.ppq);
        const auto out = processBlock (engine, 64, &host);
        EXPECT_NEAR (readPosition (out, 0), c.expected, 1.0e-3) << "ppq " << c.ppq;
    }

    EXPECT_FALSE (Access::freeMode (engine));
    EXPECT_EQ (Access::freePosition (engine), freePositionBefore) << "synced playback leaves the free counter alone";
}

TEST_F (PlaybackTest, SyncedPlaybackFollowsTheHostTempo)
{
    // A render at 120 whose loop is its full 32 beats, under a host at 133.
    startSynced (positionLoop (705600));

    host.play (0.0, 133.0);
    const auto out = processBlock (engine, 512, &host);

    // The loop moves 133 / 120 = 1.1083 samples per output sample, so index 511 reads near 566.4.
    // The tolerance leaves room for interpolating between float samples.
    for (int i : {1, 100, 511})
        EXPECT_NEAR (readPosition (out, i), i * 133.0 / 120.0, 0.05) << i;

    EXPECT_NEAR (engine.getProgress(), 512.0 * 133.0 / 120.0 / 705600.0, 1.0e-9);
}

TEST_F (PlaybackTest, HostStartFadesOneFreeRunningBlockThenSyncs)
{
    engine.installLoop (positionLoop (3200));
    processBlock (engine, 512, nullptr);

    host.play (8.0);
    const auto fading = processBlock (engine, 512, &host);
    // The fading block goes on from sample 512 of the free run while its gain falls from 1 by
    // 1/512 per sample. Index 100 is 612 / 1024 * (1 - 100 / 512), about 0.481.
    for (int i : {0, 100, 511})
        EXPECT_NEAR (fading.getSample (0, i), (float) (512 + i) / 1024.0f * (1.0f - (float) i / 512.0f), 1.0e-6f) << i;

    const auto synced = processBlock (engine, 512, &host);
    EXPECT_NEAR (readPosition (synced, 0), 800.0, 1.0e-3) << "synced at once, without another fade";
    // A short loop is stretched over the full 32 beats, so 511 output samples advance it by only
    // about 2.3 samples.
    EXPECT_NEAR (readPosition (synced, 511), 800.0 + 511.0 * 120.0 / 44100.0 / 60.0 / 32.0 * 3200.0, 1.0e-3);
}

TEST_F (PlaybackTest, HostStopContinuesFreeRunningAndFadesOutOver50ms)
{
    engine.prepare (44100.0, 512);
    engine.setVolume (1.0f);
    startSynced (makeConstantLoop (0.5f, 3200));
    host.play (0.0);
    processSamples (engine, 4096, 512, &host); // every ramp settles

    host.play (40.0);
    processBlock (engine, 512, &host);

    host.stop (41.0);
    const auto stopping = processBlock (engine, 512, &host);
    EXPECT_EQ (stopping.getSample (0, 511), 0.5f) << "the fade starts with the next block";
    EXPECT_TRUE (Access::freeMode (engine));
    EXPECT_TRUE (Access::stopRequested (engine));
    // ppq 41 is 9 beats into the loop: 9 / 32 * 3200 = 900, and the stopping block then plays 512
    // samples from there.
    EXPECT_EQ (Access::freePosition (engine), 900 + 512) << "went on from 41/32 of the loop";

    const auto fade = processSamples (engine, 2048, 512, &host);
    EXPECT_TRUE (engine.isPlaying());
    // 50 ms at 44.1 kHz are 2205 samples, and the gain has already dropped one step at the first
    // of them. The four blocks hold 2048 samples of the fade, so it ends in the next block at
    // index 2204 - 2048 = 156.
    for (int j : {0, 1000, 2047})
        EXPECT_NEAR (fade.getSample (0, j), 0.5f * (1.0f - (float) (j + 1) / 2205.0f), 1.0e-5f) << j;

    const auto last = processBlock (engine, 512, &host);
    EXPECT_EQ (last.getSample (0, 2204 - 2048), 0.0f) << "silent after 2205 samples";
    EXPECT_FALSE (engine.isPlaying());
    // A finished stop also rewinds, so the next free-running playback begins at the top of the
    // loop.
    EXPECT_EQ (Access::freePosition (engine), 0);
    EXPECT_TRUE (engine.consumePlaybackStopped());
    EXPECT_FALSE (engine.consumePlaybackStopped()) << "reported once";
}

TEST_F (PlaybackTest, VolumeGlidesToSilenceIn441Samples)
{
    engine.prepare (44100.0, 512);
    engine.setVolume (1.0f);
    engine.installLoop (makeConstantLoop (0.5f, 5000));
    processSamples (engine, 4096, 512, nullptr);

    engine.setVolume (0.0f);
    const auto out = processBlock (engine, 512, nullptr);
    // The step comes before the sample is written, so the last of the 441 steps lands on index
    // 440. Index 439 still has 1/441 of the level, about 0.0011.
    for (int i : {0, 220, 439})
        EXPECT_NEAR (out.getSample (0, i), 0.5f * (1.0f - (float) (i + 1) / 441.0f), 1.0e-5f) << i;
    EXPECT_GT (out.getSample (0, 439), 0.0f);
    EXPECT_EQ (out.getSample (0, 440), 0.0f);
}

TEST_F (PlaybackTest, ANewLoopFadesInOver3528Samples)
{
    engine.prepare (44100.0, 512);
    engine.setVolume (1.0f);
    engine.installLoop (makeConstantLoop (0.5f, 5000));

    // The volume glides up from the prepared 0.8 over the first 441 samples meanwhile.
    const auto out = processSamples (engine, 4096, 512, nullptr);
    for (int i : {0, 300, 440, 2000, 3526})
    {
        // Two ramps multiply here. At index 300 the volume is 0.8 + 0.2 * 301 / 441 = 0.9365 and
        // the fade-in 301 / 3528 = 0.0853, which gives about 0.040 for a loop of 0.5.
        const auto gain = i < 441 ? 0.8 + 0.2 * (i + 1) / 441.0 : 1.0;
        EXPECT_NEAR (out.getSample (0, i), 0.5 * gain * (i + 1) / 3528.0, 1.0e-5) << i;
    }
    EXPECT_EQ (out.getSample (0, 3527), 0.5f);
}

TEST_F (PlaybackTest, StopDuringASwapFadesBothLoopsOut)
{
    engine.prepare (44100.0, 512);
    engine.setVolume (1.0f);
    engine.installLoop (makeConstantLoop (0.5f, 5000));
    processSamples (engine, 4096, 512, nullptr);
    engine.installLoop (makeConstantLoop (0.25f, 5000));
    // Leaves the swap 512 samples into its 3528, so 3016 remain. That is longer than the stop's
    // 2205 samples, which must therefore silence the swap before it could finish by itself.
    processBlock (engine, 512, nullptr);

    engine.requestStop();
    const auto out = processSamples (engine, 2560, 512, nullptr);
    // The new loop alone could not exceed 0.25, so more than that means the old one is still
    // heard.
    EXPECT_GT (out.getSample (0, 0), 0.25f) << "both loops still sound";
    EXPECT_EQ (out.getSample (0, 2204), 0.0f);
    EXPECT_FALSE (engine.isPlaying());
}

TEST_F (PlaybackTest, AStopBeforePrepareCompletesInTheBlockThatSeesIt)
{
    engine.installLoop (makeConstantLoop (0.5f, 5000));
    processBlock (engine, 512, nullptr);
    engine.requestStop();

    // The engine was never prepared, so the fade has no length and the stop is complete before a
    // sample is written.
    EXPECT_EQ (processBlock (engine, 512, nullptr).getMagnitude (0, 512), 0.0f);
    EXPECT_FALSE (engine.isPlaying());
    EXPECT_TRUE (engine.consumePlaybackStopped());
}

TEST_F (PlaybackTest, AStopWhileTheAudioThreadIsIdleEndsAtOnceAndTheNextBlockIsSilent)
{
    engine.prepare (44100.0, 512);
    engine.setVolume (1.0f);

    // Never a block since the engine exists: no output device.
    engine.installLoop (makeConstantLoop (0.5f, 5000));
    // No block will come to carry out a fade, so the request itself has to end playback and raise
    // the stopped flag.
    engine.requestStop();
    EXPECT_FALSE (engine.isPlaying());
    EXPECT_TRUE (engine.consumePlaybackStopped());
    EXPECT_EQ (processBlock (engine, 512, nullptr).getMagnitude (0, 512), 0.0f);

    // Blocks ran, then the host stopped calling: longer than any block lasts.
    engine.installLoop (makeConstantLoop (0.5f, 5000));
    processBlock (engine, 512, nullptr);
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    engine.requestStop();
    EXPECT_FALSE (engine.isPlaying());
    EXPECT_TRUE (engine.consumePlaybackStopped());
    EXPECT_EQ (processBlock (engine, 512, nullptr).getMagnitude (0, 512), 0.0f) << "resumed, nothing left to play";
    EXPECT_FALSE (engine.consumePlaybackStopped()) << "reported once";

    // While blocks run, the stop is the fade as ever.
    engine.installLoop (makeConstantLoop (0.5f, 5000));
    processBlock (engine, 512, nullptr);
    // Has to follow the block closely: after a long pause the engine would count as idle and stop
    // at once instead of fading.
    engine.requestStop();
    EXPECT_TRUE (engine.isPlaying());
    EXPECT_GT (processBlock (engine, 512, nullptr).getSample (0, 0), 0.0f) << "fading";
    // Together with the block above this makes 2560 samples, enough for the fade's 2205.
    processSamples (engine, 2048, 512, nullptr);
    EXPECT_FALSE (engine.isPlaying());
}

TEST_F (PlaybackTest, AnUnusableHostRateFallsBackTo44100WithAWarning)
{
    struct Case
    {
        double rate;
        const char* text;
    };
    const Case cases[] = {{std::numeric_limits<double>::quiet_NaN(), "nan"},
                          {std::numeric_limits<double>::infinity(), "inf"},
                          {-std::numeric_limits<double>::infinity(), "-inf"},
                          {0.0, "0"},
                          {-48000.0, "-48000"},
                          {1.0e300, "1e+300"},
                          {3.0e9, "3000000000"}};

    // The same engine serves all the cases, so each has to finish its stop before the next one
    // prepares again.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        LogCapture log;
        engine.prepare (c.rate, 512);
        const auto warnings = log.startingWith ("[PREPARE] WARNING: host sample rate");
        ASSERT_EQ (warnings.size(), 1u);
        EXPECT_NE (warnings[0].find ("using 44100"), std::string::npos) << warnings[0];

        // The ramps are sane: a loop plays at once and a stop fades over 50 ms of 44.1 kHz.
        engine.setVolume (1.0f);
        engine.installLoop (makeConstantLoop (0.5f, 5000));
        // Long enough for the loop's fade-in and the volume glide to end, so the stop starts from
        // the full 0.5.
        processSamples (engine, 8192, 512, nullptr);
        engine.requestStop();
        const auto out = processSamples (engine, 2560, 512, nullptr);
        EXPECT_GT (out.getSample (0, 0), 0.4f);
        // Silence at index 2204 ties the fade to 2205 samples, which is 50 ms at the fallback rate
        // and not at the rate that was passed in.
        EXPECT_EQ (out.getSample (0, 2204), 0.0f);
        EXPECT_FALSE (engine.isPlaying());
    }
}

TEST_F (PlaybackTest, MonoLoopsFeedEveryChannelAndMonoOutputsTakeTheLeft)
{
    engine.installLoop (positionLoop (1000, 1));
    const auto stereoOut = processBlock (engine, 256, nullptr, 120.0, 2);
    for (int i : {0, 255})
        EXPECT_EQ (stereoOut.getSample (1, i), stereoOut.getSample (0, i));

    engine.installLoop (positionLoop (1000, 2));
    const auto monoOut = processBlock (engine, 256, nullptr, 120.0, 1);
    EXPECT_EQ (monoOut.getNumChannels(), 1);
    // The right channel would read 522 here and an average of both 266, so 10 can come only from
    // the left.
    EXPECT_EQ (readPosition (monoOut, 10), 10.0) << "left channel; the right one is 0.5 higher";
}

TEST_F (PlaybackTest, ABusyLockSkipsTheBlockAndLogsIt)
{
    engine.installLoop (positionLoop (1000));
    processBlock (engine, 100, nullptr);

    LogCapture log;
    {
        // The test holds the lock on the same thread that processes the block, so an engine that
        // waited for it would never return. The inner scope releases it before the next block.
        const juce::SpinLock::ScopedLockType installing (Access::bufferLock (engine));
        EXPECT_EQ (processBlock (engine, 100, nullptr).getMagnitude (0, 100), 0.0f);
    }
    // The space after the escaped dash is needed: a hex escape takes in all the hex digits that
    // follow, and the b of "buffer" is one.
    EXPECT_EQ (log.messages(),
               std::vector<std::string> {"[SPINLOCK_FAIL] processBlock skipped \xe2\x80\x94 buffer lock busy"});
    EXPECT_EQ (Access::freePosition (engine), 100) << "a skipped block does not advance";

    EXPECT_EQ (readPosition (processBlock (engine, 100, nullptr), 0), 100.0);
}

TEST_F (PlaybackTest, SyncedPlaybackFollowsTheHostAcrossBlocksAfterItsRateChanged)
{
    // A render at 120 whose loop is its full 32 beats, prepared while the host ran at 44.1 kHz.
    engine.prepare (44100.0, 512);
    engine.setVolume (1.0f);
    constexpr int loopLength = 705600;
    startSynced (positionLoop (loopLength));

    // The host now runs at 96 kHz; the loop stays as it was prepared.
    constexpr double hostRate = 96000.0;
    engine.prepare (hostRate, 512);
    engine.setVolume (1.0f);

    const auto quarterNotesPerSample = 120.0 / 60.0 / hostRate;
    // The result is 44100 / 96000 = 0.459375 loop samples per output sample, so the loop keeps its
    // musical speed although it was prepared for another rate.
    const auto loopSamplesPerSample = quarterNotesPerSample / 32.0 * loopLength;
    // Beat 4 is loop sample 88200. The twelve blocks advance about 2822 samples from there, so the
    // run never reaches the wrap, where the difference between neighbours would jump.
    double ppq = 4.0;
    auto nextBlock = [&]
    {
        host.play (ppq);
        ppq += 512 * quarterNotesPerSample;
        return processBlock (engine, 512, &host);
    };

    for (int b = 0; b < 4; ++b) // the volume's glide from the prepared level ends
        nextBlock();

    // Negative means that there is no sample to compare with yet. The value is carried from block
    // to block, so the step across a block boundary is checked like the others.
    double previous = -1.0;
    for (int b = 0; b < 8; ++b)
    {
        const auto out = nextBlock();
        for (int i = 0; i < 512; ++i)
        {
            const auto position = readPosition (out, i);
            if (previous >= 0.0)
                ASSERT_NEAR (position - previous, loopSamplesPerSample, 0.05) << "block " << b << ", sample " << i;
            previous = position;
        }
    }
    // ppq already points at the first sample of the next block, so the last sample played lies one
    // step before it.
    EXPECT_NEAR (previous, (ppq - quarterNotesPerSample) / 32.0 * loopLength, 0.05) << "where the host is";
}

TEST_F (PlaybackTest, VolumesThatAreNotNumbersPlayAtFullLevel)
{
    engine.prepare (44100.0, 512);
    engine.installLoop (makeConstantLoop (0.5f, 5000));

    for (const auto volume : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()})
    {
        // Starting from a quarter of the level shows that the return to 0.5 comes from the value
        // under test and not from an ignored call.
        engine.setVolume (0.25f);
        processSamples (engine, 2048, 512, nullptr);
        engine.setVolume (volume);
        const auto out = processSamples (engine, 4096, 512, nullptr);
        // All samples are checked, not just the settled ones, because a NaN that gets into the
        // glide would show while it runs.
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (0, i))) << volume << ", sample " << i;
        EXPECT_FLOAT_EQ (out.getSample (0, 4095), 0.5f) << volume;
    }
}
