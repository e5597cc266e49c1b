/*
 * Drives a PreviewEngine block by block and compares the text it logs with the exact lines
 * expected. A scripted play head supplies the host's position and a LogCapture collects the
 * messages, so a test controls what is reported by when it creates or clears the capture. The
 * order matters: the fixture prepares the engine first, and a host start costs one fading block
 * before synced reports begin. Several tests filter by prefix, because one block can log messages
 * of several kinds.
 */
#include "EngineTestSupport.h"
#include "tests/CommaDecimalLocale.h"

#include <gtest/gtest.h>

using namespace engine_testing;

namespace
{
class PlaybackDiagnosticsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before a test creates its LogCapture, so this first prepare is not captured, and it
        // supplies the old values 44100 and 512 that later prepare messages print.
        engine.prepare (44100.0, 512);
        engine.setVolume (1.0f);
    }

    alc::PreviewEngine engine;
    ScriptedPlayHead host;
};
} // namespace

TEST_F (PlaybackDiagnosticsTest, PrepareReportsRatesAndALoopLeftAtTheOldRate)
{
    LogCapture log;
    engine.prepare (48000.0, 256);
    EXPECT_EQ (log.messages(),
               std::vector<std::string> {"[PREPARE] sampleRate: 44100 -> 48000, samplesPerBlock: 512 -> 256"});

    // The loop matches the host rate at this point, so the warning below can come only from the
    // change back to 44100.
    engine.installLoop (makeConstantLoop (0.5f, 5000, 1, 48000));
    log.clear();
    engine.prepare (44100.0, 512);
    EXPECT_EQ (log.messages(), (std::vector<std::string> {
                                   "[PREPARE] sampleRate: 48000 -> 44100, samplesPerBlock: 256 -> 512",
                                   "[PREPARE] WARNING: sample rate changed while buffer loaded! Buffer SR=48000, "
                                   "New host SR=44100"}));
}

TEST_F (PlaybackDiagnosticsTest, HostStartDuringAFreeRunningPreviewWritesTheWholeSequence)
{
    LogCapture log;
    engine.installLoop (makeConstantLoop (0.5f, 3200));
    processBlock (engine, 512, nullptr);

    // The arguments agree with each other: 8 quarter notes at 120 BPM are 4 s, or 176400 samples
    // at 44.1 kHz. That is why the report shows a compensation of 0. In a loop of 3200 samples
    // over 32 beats, ppq 8 is frame 800.
    host.play (8.0, 120.0, 176400);
    processBlock (engine, 512, &host);
    processBlock (engine, 512, &host);

    EXPECT_EQ (log.messages(),
               (std::vector<std::string> {
                   "[TRANSPORT] START, ppq=0.0000, bpm=120.00, bufferSR=44100, hostSR=44100, numSamples=512, "
                   "timeInSamples=-1",
                   "[BPM] 0.0 -> 120.0",
                   "[FADE] fadeOutForSync started (host transport START)",
                   "[TRANSPORT] STOP, ppq=0.0000, bpm=120.00",
                   "[MODE] free -> synced",
                   "[TRANSPORT] START, ppq=8.0000, bpm=120.00, bufferSR=44100, hostSR=44100, numSamples=512, "
                   "timeInSamples=176400",
                   "[SYNC_DIAG] FIRST | ppq=8.000000 | frame0=800.00 | bufSize=512 | bpm=120.00 | loopLen=3200 | "
                   "sampleRate=44100 | timeInSamples=176400 | expectedTIS=176400 | compensation=0.0 samples (0.000ms)",
               }));

    log.clear();
    host.stop (9.0);
    processBlock (engine, 512, &host);
    EXPECT_EQ (log.messages(), std::vector<std::string> {"[FADE] host STOP \xe2\x80\x94 graceful fade-out"})
        << "the stopped block plays free-running, so it counts as playing";
}

TEST_F (PlaybackDiagnosticsTest, NumbersReadTheSameUnderACommaLocale)
{
    const CommaDecimalLocale german;
    ASSERT_TRUE (german.active()) << "scripts/setup generates the de_DE.UTF-8 locale";

    LogCapture log;
    engine.prepare (48000.5, 512);
    engine.installLoop (makeConstantLoop (0.5f, 3200));
    host.play (8.5, 120.5, 176400);
    processBlock (engine, 512, &host, 120.5);
    processBlock (engine, 512, &host, 120.5);

    // The expected time uses the loop's rate: 8.5 * 60 / 120.5 s at 44100 Hz is 186647.3 samples,
    // and 176400 less that is -10247.3, or -232.365 ms. The prepare message keeps the half hertz
    // that the others drop. There is no STOP line, because no block played before the host
    // started.
    EXPECT_EQ (log.messages(),
               (std::vector<std::string> {
                   "[PREPARE] sampleRate: 44100 -> 48000.5, samplesPerBlock: 512 -> 512",
                   "[FADE] fadeOutForSync started (host transport START)",
                   "[MODE] free -> synced",
                   "[WARNING] SR mismatch! buffer=44100, host=48000",
                   "[BPM] 0.0 -> 120.5",
                   "[TRANSPORT] START, ppq=8.5000, bpm=120.50, bufferSR=44100, hostSR=48000, numSamples=512, "
                   "timeInSamples=176400",
                   "[WARNING] SR mismatch! buffer=44100, host=48000",
                   "[SYNC_DIAG] FIRST | ppq=8.500000 | frame0=850.00 | bufSize=512 | bpm=120.50 | loopLen=3200 | "
                   "sampleRate=44100 | timeInSamples=176400 | expectedTIS=186647 | compensation=-10247.3 samples "
                   "(-232.365ms)",
               }));
}

TEST_F (PlaybackDiagnosticsTest, ReportsShortBlocksUntilAFullOneReturns)
{
    engine.installLoop (makeConstantLoop (0.5f, 5000));
    LogCapture log;

    // The first full block ends the reporting for good here: the 256 and 300 after it stay silent.
    // Both reported blocks are listed, so repeats of the same size are not merged.
    for (int size : {256, 256, 512, 256, 300})
        processBlock (engine, size, nullptr);

    EXPECT_EQ (log.startingWith ("[BUFFER_SPLIT]"), (std::vector<std::string> {
                                                        "[BUFFER_SPLIT] numSamples=256, expected=512",
                                                        "[BUFFER_SPLIT] numSamples=256, expected=512",
                                                    }));
}

TEST_F (PlaybackDiagnosticsTest, ReportsTempoChangesOfMoreThanHalfABeatPerMinute)
{
    engine.installLoop (makeConstantLoop (0.5f, 5000));
    LogCapture log;

    // A tempo is compared with the last one reported, not with the previous block's. 120.6 is just
    // 0.2 above 120.4 but 0.6 above the reported 120.0, so it is logged; 120.9 is 0.3 above 120.6
    // and is not.
    for (double bpm : {120.0, 120.4, 120.6, 120.9, 133.0})
        processBlock (engine, 512, nullptr, bpm);

    EXPECT_EQ (log.startingWith ("[BPM]"), (std::vector<std::string> {
                                               "[BPM] 0.0 -> 120.0",
                                               "[BPM] 120.0 -> 120.6",
                                               "[BPM] 120.6 -> 133.0",
                                           }));
}

TEST_F (PlaybackDiagnosticsTest, WarnsOfALoopAtAnotherRateOncePerPrepareOrStart)
{
    engine.installLoop (makeConstantLoop (0.5f, 5000, 1, 48000));
    LogCapture log;

    processBlock (engine, 512, nullptr);
    processBlock (engine, 512, nullptr);
    EXPECT_EQ (log.startingWith ("[WARNING]"),
               std::vector<std::string> {"[WARNING] SR mismatch! buffer=48000, host=44100"});

    // Preparing again at the same rate is enough to allow the warning once more.
    engine.prepare (44100.0, 512);
    processBlock (engine, 512, nullptr);
    EXPECT_EQ (log.startingWith ("[WARNING]").size(), 2u);

    // Host start: the fading block stops counting as playing, the synced one starts again.
    host.play (0.0);
    processBlock (engine, 512, &host);
    processBlock (engine, 512, &host);
    EXPECT_EQ (log.startingWith ("[WARNING]").size(), 3u);
}

TEST_F (PlaybackDiagnosticsTest, ReportsSyncEveryHundredBlocksAndRestartsAfterAnUnsyncedOne)
{
    engine.installLoop (makeConstantLoop (0.5f, 705600));
    host.play (0.0);
    processBlock (engine, 512, &host); // the fading block

    // One block at 120 BPM covers about 0.02322 quarter notes. The play head has to advance by
    // exactly this much per block, or the reports would show a drift between host and loop.
    const auto blockQuarterNotes = 512 * 120.0 / (44100.0 * 60.0);
    auto ppq = 0.0;
    // ppq is captured by reference and runs on from one call to the next, while the time in
    // samples starts again at 0 with b.
    auto runSynced = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b, ppq += blockQuarterNotes)
        {
            host.play (ppq, 120.0, (juce::int64) (b * 512));
            processBlock (engine, 512, &host);
        }
    };

    LogCapture log;
    // Reports fall on blocks 0, 100 and 200, so 201 blocks are the fewest that give three. The
    // second one carries the time 100 * 512 = 51200.
    runSynced (201);
    const auto reports = log.startingWith ("[SYNC_DIAG]");
    ASSERT_EQ (reports.size(), 3u);
    EXPECT_EQ (reports[0].rfind ("[SYNC_DIAG] FIRST | ppq=0.000000 |", 0), 0u);
    for (int i : {1, 2})
    {
        EXPECT_EQ (reports[(size_t) i].rfind ("[SYNC_DIAG] ppq=", 0), 0u);
        EXPECT_NE (reports[(size_t) i].find ("| bufSize=512 | bpm=120.00 | loopLen=705600 | TIS="), std::string::npos);
    }
    EXPECT_NE (reports[1].find ("deltaSamples=0.0000 |"), std::string::npos) << reports[1];
    EXPECT_NE (reports[1].find ("| TIS=51200 | comp="), std::string::npos) << reports[1];

    // Without a position the block is not synced: the count restarts with a new FIRST report.
    log.clear();
    processBlock (engine, 512, nullptr);
    // Two reports need 101 synced blocks, so this also shows that the host's return costs no
    // fading block: with one, the second report would be missing.
    runSynced (101);
    const auto restarted = log.startingWith ("[SYNC_DIAG]");
    ASSERT_EQ (restarted.size(), 2u);
    EXPECT_EQ (restarted[0].rfind ("[SYNC_DIAG] FIRST", 0), 0u);
    EXPECT_EQ (log.startingWith ("[TRANSPORT] STOP").size(), 1u) << "a synced engine without a position is not playing";
}
