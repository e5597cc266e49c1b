/*
 * Checks how an audio file on disk becomes a playable loop: decoded, resampled to the host's rate,
 * cut to 32 beats at the render tempo, given a crossfade at its start and measured for peaks. Most
 * tests write a file with known samples into the fixture's folder, call loadLoop, and compare the
 * loop or the captured log lines with exact figures. Others load files that must be refused,
 * stopped or found too large, and some of these also check that earlier peaks or the playing loop
 * stay as they were. The last test runs the resampler alone against JUCE's own.
 */
#include "AudioFixtures.h"
#include "EngineTestSupport.h"
#include "WatchedStream.h"
#include "engine/LagrangeResampler.h"
#include "engine/LoopPreparation.h"
#include "platform/RegularFile.h"
#include "support/PathText.h"
#include "tests/CommaDecimalLocale.h"
#include "tests/TestUtilities.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#if ! defined(_WIN32)
#include <sys/resource.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <future>

using namespace engine_testing;

namespace
{
std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// Googletest builds a new fixture for each test, so the engine starts with nothing loaded. Tests
// that do not call prepare rely on the engine's initial host rate, which the expected figures show
// to be 44100 Hz.
class LoopLoadingTest : public ::testing::Test
{
protected:
    juce::File folder = testing_utilities::freshFolder ("loop-loading");
    alc::PreviewEngine engine;
};
} // namespace

TEST_F (LoopLoadingTest, ResamplesA48kRenderUnderA44kHostAndReportsIt)
{
    // A ramp survives 4th-order Lagrange interpolation exactly, so the output shows where
    // each sample was read: i × ratio, two input samples late (the interpolator's latency).
    const auto input = audio_fixtures::makeAudio (1, 100000, [] (int, int i) { return (float) i / 131072.0f; });
    // The ramp's divisor is 2 to the 17th, so its steps are exact as floats and its 100000 samples
    // stay below 1.0.
    const auto file = audio_fixtures::writeWav (folder.getChildFile ("r48.wav"), input, 48000.0);

    LogCapture log;
    const auto loop = engine.loadLoop (pathOf (file), 120);

    ASSERT_NE (loop, nullptr);
    EXPECT_EQ (loop->audio.getNumSamples(), 91875);
    EXPECT_EQ (loop->sampleRate, 44100);
    EXPECT_EQ (loop->loopLength, 91875);

    const auto ratio = 48000.0 / 44100.0;
    // Multiplying by 131072 turns a sample back into the input position it was read from: output
    // 3000 reads at 3000 × 1.088435 - 2, about 3263.3. The chosen positions lie past the 2048
    // crossfaded samples, which no longer follow the ramp.
    for (int i : {3000, 50000, 91000})
        EXPECT_NEAR (loop->audio.getSample (0, i) * 131072.0, i * ratio - 2.0, 1.0e-2) << i;

    const auto messages = log.messages();
    ASSERT_EQ (messages.size(), 3u);
    EXPECT_EQ (messages[0], "[RESAMPLE] direct, ratio=1.0884, fileSR=48000, hostSR=44100");
    EXPECT_EQ (messages[1], "[CROSSFADE] pre-baked 2048 samples (Windows)");
    // The loop is the whole file, 100000 × 44100 / 48000 = 91875 frames, because 32 beats at 120
    // BPM last 16 seconds, or 705600 frames. The delta is 91875 - 705600 = -613725 frames, and
    // dividing by 44.1 frames per millisecond gives -13916.667.
    EXPECT_EQ (messages[2], "[LOAD] file: " + pathOf (file) +
                                ", fileSR: 48000, hostSR: 44100, resampled: yes, loopLen: 91875 frames, "
                                "effectiveLoop: 91875, fadeLen: 0, BPM: 120, expectedLoopLen: 705600.0, "
                                "loopDelta: -613725.0 (-13916.667ms)");
}

TEST_F (LoopLoadingTest, KeepsTheFileRateWhenTheHostIsWithinOneHertz)
{
    engine.prepare (44100.5, 512);
    const auto file =
        audio_fixtures::writeWav (folder.getChildFile ("r44.wav"), audio_fixtures::makeNoise (2, 10000), 44100.0);

    LogCapture log;
    const auto loop = engine.loadLoop (pathOf (file), 120);

    ASSERT_NE (loop, nullptr);
    EXPECT_EQ (loop->sampleRate, 44100);
    EXPECT_EQ (loop->audio.getNumSamples(), 10000);
    ASSERT_EQ (log.startingWith ("[RESAMPLE]").size(), 1u);
    // The three escaped bytes are an em dash in UTF-8, which makes the match independent of the
    // source file's encoding.
    EXPECT_EQ (log.startingWith ("[RESAMPLE]")[0], "[RESAMPLE] NONE \xe2\x80\x94 file SR matches host SR (44100)");
    EXPECT_NE (log.startingWith ("[LOAD]")[0].find (", hostSR: 44100.5, resampled: no, loopLen: 10000 frames"),
               std::string::npos);
}

TEST_F (LoopLoadingTest, CutsTheLoopTo32BeatsAtTheRenderTempo)
{
    // The expected length is rate × 60 × 32 / bpm with the fraction cut off, not rounded: 44100 Hz
    // at 133 BPM gives 636631.58 and so 636631, and at 145 BPM 583944.83 gives 583944.
    struct Case
    {
        double rate;
        int bpm;
        juce::int64 expected;
    };

    for (const auto& c : {Case {44100.0, 133, 636631}, Case {44100.0, 145, 583944}, Case {48000.0, 120, 768000}})
    {
        engine.prepare (c.rate, 512);
        // 5000 frames more than the loop needs, at the host's own rate, so the cut alone decides
        // the length.
        const auto length = (int) c.expected + 5000;
        const auto file =
            audio_fixtures::writeWav (folder.getChildFile ("long.wav"),
                                      audio_fixtures::makeAudio (1, length, [] (int, int) { return 0.0f; }), c.rate);
        const auto loop = engine.loadLoop (pathOf (file), c.bpm);

        ASSERT_NE (loop, nullptr);
        EXPECT_EQ (loop->loopLength, c.expected) << c.bpm << " BPM at " << c.rate;
        EXPECT_EQ (loop->audio.getNumSamples(), c.expected) << "the render's extra samples are never decoded";
        EXPECT_EQ (loop->renderBpm, c.bpm);
    }
}

TEST_F (LoopLoadingTest, AShortRenderLoopsWholeAndReportsItsShortfall)
{
    const auto file =
        audio_fixtures::writeWav (folder.getChildFile ("short.wav"), audio_fixtures::makeNoise (1, 50000), 44100.0);
    LogCapture log;
    const auto loop = engine.loadLoop (pathOf (file), 120);

    ASSERT_NE (loop, nullptr);
    EXPECT_EQ (loop->loopLength, 50000);
    // The shortfall is 50000 - 705600 = -655600 frames, or -14866.213 ms at 44.1 frames per
    // millisecond.
    EXPECT_NE (log.startingWith ("[LOAD]")[0].find ("expectedLoopLen: 705600.0, loopDelta: -655600.0 (-14866.213ms)"),
               std::string::npos);
}

TEST_F (LoopLoadingTest, BakesTheSeamCrossfadeIntoTheLoopStart)
{
    const auto original = audio_fixtures::makeNoise (2, 5000, 7);
    const auto file = audio_fixtures::writeWav (folder.getChildFile ("seam.wav"), original, 44100.0);

    const auto loop = engine.loadLoop (pathOf (file), 120);
    ASSERT_NE (loop, nullptr);
    ASSERT_EQ (loop->loopLength, 5000);

    for (int c = 0; c < 2; ++c)
    {
        // For i below 2048 the baked sample is original[5000 - 2048 + i] × (1 - i / 2048) +
        // original[i] × i / 2048. Sample 0 is therefore purely original sample 2952, sample 1024
        // is half of 3976 and half of 1024, and sample 2047 is almost wholly its own original.
        EXPECT_EQ (loop->audio.getSample (c, 0), original.getSample (c, 5000 - 2048));
        EXPECT_NEAR (loop->audio.getSample (c, 2047),
                     original.getSample (c, 4999) / 2048.0f + original.getSample (c, 2047) * 2047.0f / 2048.0f,
                     1.0e-6f);
        EXPECT_NEAR (loop->audio.getSample (c, 1024),
                     0.5f * original.getSample (c, 5000 - 1024) + 0.5f * original.getSample (c, 1024), 1.0e-6f);

        for (int i : {2048, 3000, 4999})
            EXPECT_EQ (loop->audio.getSample (c, i), original.getSample (c, i)) << "only the first 2048 change";
    }
}

TEST_F (LoopLoadingTest, BakesOnlyLoopsOfAtLeastTwiceTheFadeLength)
{
    for (int length : {4095, 4096})
    {
        const auto original = audio_fixtures::makeNoise (1, length, length);
        const auto file = audio_fixtures::writeWav (folder.getChildFile ("edge.wav"), original, 44100.0);

        LogCapture log;
        const auto loop = engine.loadLoop (pathOf (file), 120);
        ASSERT_NE (loop, nullptr);

        // A fade replaces sample 0 with the one 2048 from the end, which differs in noise. The log
        // line checked below is expected at both lengths, so this compare is what tells whether
        // the fade was applied.
        const auto baked = loop->audio.getSample (0, 0) != original.getSample (0, 0);
        EXPECT_EQ (baked, length == 4096) << length;
        EXPECT_EQ (log.startingWith ("[CROSSFADE] pre-baked 2048 samples (Windows)").size(), 1u) << length;
    }
}

TEST_F (LoopLoadingTest, MeasuresPeaksOfChannelZeroOverWholeBins)
{
    EXPECT_TRUE (engine.getWaveformPeaks().empty());

    // 1000 samples give bins of 7: the peaks cover samples 0 to 895, and the spike at 900
    // and the louder right channel are not measured.
    const auto audio = audio_fixtures::makeAudio (2, 1000,
                                                  [] (int c, int i)
                                                  {
                                                      if (c == 1)
                                                          return 0.9f;
                                                      if (i == 900)
                                                          return 1.0f;
                                                      // Peaks must use absolute values: in the bin of
                                                      // samples 7 to 13, sample 10 is -0.5 while the
                                                      // largest positive one is 0.3 at sample 12, so the
                                                      // peak is 0.5.
                                                      return (i % 7 == 3 ? -1.0f : 0.5f) * (float) (i % 13) / 20.0f;
                                                  });
    const auto file = audio_fixtures::writeWav (folder.getChildFile ("peaks.wav"), audio, 44100.0);
    ASSERT_NE (engine.loadLoop (pathOf (file), 120), nullptr);

    const auto peaks = engine.getWaveformPeaks();
    ASSERT_EQ (peaks.size(), 128u);
    for (int n = 0; n < 128; ++n)
    {
        // 1000 samples are too few for the seam crossfade, so the samples written are still the
        // loop's and the peaks can match exactly.
        auto expected = 0.0f;
        for (int i = n * 7; i < n * 7 + 7; ++i)
            expected = std::max (expected, std::abs (audio.getSample (0, i)));
        EXPECT_EQ (peaks[(size_t) n], expected) << n;
    }

    // A loop shorter than 128 samples leaves the earlier peaks in place.
    const auto tiny =
        audio_fixtures::writeWav (folder.getChildFile ("tiny.wav"), audio_fixtures::makeNoise (1, 100), 44100.0);
    ASSERT_NE (engine.loadLoop (pathOf (tiny), 120), nullptr);
    EXPECT_EQ (engine.getWaveformPeaks(), peaks);
}

TEST_F (LoopLoadingTest, KeepsTheFilesChannels)
{
    for (int channels : {1, 3})
    {
        // Both passes write to the same name, so the second load must notice that the file has
        // changed.
        const auto file = audio_fixtures::writeWav (folder.getChildFile ("channels.wav"),
                                                    audio_fixtures::makeNoise (channels, 300), 44100.0);
        const auto loop = engine.loadLoop (pathOf (file), 120);
        ASSERT_NE (loop, nullptr);
        EXPECT_EQ (loop->numChannels, channels);
        EXPECT_EQ (loop->audio.getNumChannels(), channels);
    }
}

TEST_F (LoopLoadingTest, DecodesOggVorbis)
{
    const auto file = audio_fixtures::writeOgg (folder.getChildFile ("tone.ogg"),
                                                audio_fixtures::makeTone (2, 48000, 48000.0), 48000.0);
    const auto loop = engine.loadLoop (pathOf (file), 120);

    ASSERT_NE (loop, nullptr);
    // One second in the file stays one second: 48000 frames become 44100. Vorbis is lossy, so the
    // next check asks for a loud enough signal instead of exact samples.
    EXPECT_EQ (loop->audio.getNumSamples(), 44100);
    EXPECT_GT (loop->audio.getMagnitude (0, 0, 44100), 0.3f);
}

TEST_F (LoopLoadingTest, UnreadableFilesGiveNothingAndChangeNothing)
{
    const auto good =
        audio_fixtures::writeWav (folder.getChildFile ("good.wav"), audio_fixtures::makeNoise (1, 1000), 44100.0);
    ASSERT_NE (engine.loadLoop (pathOf (good), 120), nullptr);
    const auto peaks = engine.getWaveformPeaks();

    const auto garbage = folder.getChildFile ("garbage.wav");
    garbage.replaceWithText ("this is not audio at all");
    const auto empty =
        audio_fixtures::writeWav (folder.getChildFile ("empty.wav"), juce::AudioBuffer<float> (1, 0), 44100.0);

    LogCapture log;
    for (const auto& path : {pathOf (garbage), pathOf (empty), pathOf (folder.getChildFile ("missing.wav")),
                             std::string ("relative/render.wav")})
        EXPECT_EQ (engine.loadLoop (path, 120), nullptr) << path;

    // Comparing the whole list requires exactly one warning from each path, in order. The empty
    // file has a readable header and so gets a different reason from the garbage.
    EXPECT_EQ (log.messages(),
               (std::vector<std::string> {"[LOAD] WARNING: no audio format can decode " + pathOf (garbage),
                                          "[LOAD] WARNING: refused " + pathOf (empty) + ": it holds no audio",
                                          "[LOAD] WARNING: cannot read " + pathOf (folder.getChildFile ("missing.wav")),
                                          "[LOAD] WARNING: cannot read relative/render.wav"}));
    EXPECT_EQ (engine.getWaveformPeaks(), peaks);
}

TEST_F (LoopLoadingTest, DecodesOnlyTheLoopOfALongRenderWithTheSamplesOfAWholeDecode)
{
    // 20 seconds at 48 kHz under a 44.1 kHz host: the loop at 120 BPM is 16 seconds. Its
    // samples must be exactly those of resampling the whole render, as before only the loop
    // was decoded; past the seam crossfade nothing else touches them.
    const auto input = audio_fixtures::makeNoise (2, 48000 * 20, 3);
    const auto file = audio_fixtures::writeWav (folder.getChildFile ("long48.wav"), input, 48000.0);
    const auto ratio = 48000.0 / 44100.0;
    // The reference to compare with: 960000 input frames make about 882000 at 44.1 kHz, of which
    // the loop takes the first 705600.
    juce::AudioBuffer<float> whole (2, (int) std::ceil (input.getNumSamples() / ratio));
    alc::resampleLagrange (input, whole, ratio);

    const auto loop = engine.loadLoop (pathOf (file), 120);
    ASSERT_NE (loop, nullptr);
    ASSERT_EQ (loop->loopLength, 705600);
    EXPECT_LE (loop->audio.getNumSamples(), 705600 + 16) << "only the loop and the resampler's look-ahead";

    // The compare has no tolerance: decoding less of the file must not change any sample the
    // resampler gives. It starts at 2048 to leave out the crossfaded samples.
    for (int c = 0; c < 2; ++c)
        for (int i = 2048; i < 705600; ++i)
            ASSERT_EQ (loop->audio.getSample (c, i), whole.getSample (c, i)) << "sample " << i << " of channel " << c;

    // At the host's own rate nothing is resampled: the loop is the file's first 32 beats.
    const auto direct = audio_fixtures::writeWav (folder.getChildFile ("long44.wav"), input, 44100.0);
    const auto unresampled = engine.loadLoop (pathOf (direct), 120);
    ASSERT_NE (unresampled, nullptr);
    EXPECT_EQ (unresampled->audio.getNumSamples(), 705600);
    for (int i = 2048; i < 705600; ++i)
        ASSERT_EQ (unresampled->audio.getSample (1, i), input.getSample (1, i)) << i;
}

TEST_F (LoopLoadingTest, AnOggClaimingHoursDecodesOnlyTheLoop)
{
    // Two seconds of tone, 16 KB on disk, whose last page claims 600 million samples (3.8
    // hours): decoding all of that took a minute and gigabytes.
    const auto file = audio_fixtures::writeOggClaimingLength (
        folder.getChildFile ("claims.ogg"), audio_fixtures::makeTone (2, 88200, 44100.0), 44100.0, 600000000);
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->lengthInSamples, 600000000) << "the fixture's claim reaches the reader";
    }

    const auto loop = engine.loadLoop (pathOf (file), 120);

    ASSERT_NE (loop, nullptr);
    EXPECT_EQ (loop->loopLength, 705600);
    EXPECT_EQ (loop->audio.getNumSamples(), 705600);
    // The file holds 88200 real frames. Starting at 4096 skips the first 2048, where the crossfade
    // mixes in the silent end of the loop, and the silence check starts at 100000, past the tone's
    // end.
    EXPECT_GT (loop->audio.getMagnitude (0, 4096, 16000), 0.3f) << "the real audio is there";
    EXPECT_EQ (loop->audio.getMagnitude (0, 100000, 600000), 0.0f) << "and silence after it";
}

TEST_F (LoopLoadingTest, RefusesHeadersOutsideTheLimitsWithAWarning)
{
    struct Case
    {
        juce::File file;
        std::int32_t bpm;
        std::string reason;
    };

    // Refused at 39 BPM in the cases below and loaded at 40 at the end of the test, which shows
    // that the tempo alone is what refuses it.
    const auto valid =
        audio_fixtures::writeWav (folder.getChildFile ("valid.wav"), audio_fixtures::makeNoise (1, 3000), 44100.0);
    const Case cases[] = {
        {audio_fixtures::writeWavClaiming (folder.getChildFile ("8hz.wav"), 1, 8, 100000000), 120,
         "sample rate 8 Hz outside 8000..384000 Hz"},
        {audio_fixtures::writeWavClaiming (folder.getChildFile ("2ghz.wav"), 2, 2000000000, 100000000), 120,
         "sample rate 2e+09 Hz outside 8000..384000 Hz"},
        {audio_fixtures::writeWavClaiming (folder.getChildFile ("16ch.wav"), 16, 44100, 100000000), 120,
         "channel count 16 outside 1..8"},
        {valid, 39, "render tempo 39 BPM below 40 BPM"},
    };

    for (const auto& c : cases)
    {
        LogCapture log;
        EXPECT_EQ (engine.loadLoop (pathOf (c.file), c.bpm), nullptr) << c.reason;
        EXPECT_EQ (log.messages(),
                   std::vector<std::string> {"[LOAD] WARNING: refused " + pathOf (c.file) + ": " + c.reason});
    }

    EXPECT_NE (engine.loadLoop (pathOf (valid), 40), nullptr) << "the slowest tempo still loads";
}

namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers reserve huge ranges of address space for their own bookkeeping, which does not go
// together with a cap on the address space, so the memory-limit part of the test below is left out
// under them.
constexpr bool underSanitizer = true;
#else
constexpr bool underSanitizer = false;
#endif

#if ! defined(_WIN32)
/** Caps this process's address space for its lifetime, so a large allocation fails for sure. */
class AddressSpaceCap
{
public:
    explicit AddressSpaceCap (rlim_t headroomBytes)
    {
        getrlimit (RLIMIT_AS, &previous);
        long pages = 0;
        // The first number in statm is the process's mapped size in pages.
        std::ifstream ("/proc/self/statm") >> pages;
        rlimit capped = previous;
        // The cap is the present use plus the headroom. Only the soft limit is lowered: an
        // unprivileged process cannot raise a lowered hard limit again, so the destructor could
        // not restore it.
        capped.rlim_cur = (rlim_t) pages * (rlim_t) getpagesize() + headroomBytes;
        setrlimit (RLIMIT_AS, &capped);
    }

    ~AddressSpaceCap() { setrlimit (RLIMIT_AS, &previous); }

private:
    rlimit previous {};
};
#endif
} // namespace

// An address-space limit (RLIMIT_AS) makes the large allocation fail for sure: POSIX only.
#if ! defined(_WIN32)
TEST_F (LoopLoadingTest, ARefusedOrUnaffordableRenderLeavesThePlayingPreviewAlone)
{
    const auto playing =
        audio_fixtures::writeWav (folder.getChildFile ("playing.wav"), audio_fixtures::makeNoise (1, 5000), 44100.0);
    engine.setVolume (1.0f);
    engine.loadRenders ({{120, pathOf (playing)}}, 120.0);
    ASSERT_TRUE (engine.isPlaying());
    // Kept for its address: the same pointer after the failed loads shows that the current loop
    // was not replaced.
    const auto* before = alc::PreviewEngineTestAccess::current (engine);
    const auto peaks = engine.getWaveformPeaks();

    engine.loadRenders (
        {{120, pathOf (audio_fixtures::writeWavClaiming (folder.getChildFile ("8hz.wav"), 2, 8, 0xFFFFFF00u))}}, 120.0);

    if (! underSanitizer)
    {
        // The longest loop there is, 48 seconds of stereo at 384 kHz: 147 MB as floats, within
        // the limits, but more than the capped process may map.
        const auto longest =
            audio_fixtures::writeWavClaiming (folder.getChildFile ("longest.wav"), 2, 384000, 0xFFFFFF00u);
        LogCapture log;
        {
            // The file is written before the cap starts, and the inner block lifts the cap before
            // the log is compared, so the test's own work does not run short of memory. The 64 MiB
            // of headroom is less than half of what the loop needs.
            const AddressSpaceCap cap (64u * 1024u * 1024u);
            EXPECT_EQ (engine.loadLoop (pathOf (longest), 40), nullptr);
        }
        EXPECT_EQ (log.messages(),
                   std::vector<std::string> {"[LOAD] WARNING: not enough memory to load " + pathOf (longest)});
    }

    EXPECT_TRUE (engine.isPlaying());
    EXPECT_EQ (alc::PreviewEngineTestAccess::current (engine), before);
    EXPECT_EQ (engine.getWaveformPeaks(), peaks);
    EXPECT_GT (processBlock (engine, 512, nullptr).getMagnitude (0, 0, 512), 0.0f);
}
#endif

// Latin-1 names, FIFOs and /dev devices are Linux's; the Windows platform layer's file tests open only regular files
// there.
#if ! defined(_WIN32)
TEST_F (LoopLoadingTest, OpensOnlyRegularFilesNamedByAnyBytes)
{
    // A Latin-1 name, as packs unzipped from Windows archives carry: its bytes are not UTF-8.
    const auto written =
        audio_fixtures::writeWav (folder.getChildFile ("cafe.wav"), audio_fixtures::makeNoise (1, 3000), 44100.0);
    const auto latin1 = pathOf (folder) + "/Caf\xe9.wav";
    // std::rename takes the name as bytes, so the lone 0xE9, which is é in Latin-1 and not valid
    // UTF-8 here, is passed on unchanged.
    ASSERT_EQ (std::rename (pathOf (written).c_str(), latin1.c_str()), 0);

    LogCapture log;
    ASSERT_NE (engine.loadLoop (latin1, 120), nullptr);
    const auto loadMessages = log.startingWith ("[LOAD] file: ");
    ASSERT_EQ (loadMessages.size(), 1u);
    EXPECT_EQ (loadMessages[0].rfind ("[LOAD] file: " + alc::pathText (latin1) + ", fileSR: 44100,", 0), 0u)
        << loadMessages[0];

    // A FIFO would block its reader until a writer comes, and a device such as /dev/zero
    // never ends: neither is ever opened, nor is a folder.
    const auto fifo = pathOf (folder) + "/render.wav";
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);

    for (const auto& path : {fifo, pathOf (folder), std::string ("/dev/zero"), std::string ("/dev/null")})
    {
        // Runs on its own thread so that a blocked load shows up as a timeout, not as a test run
        // that hangs.
        auto refused = std::async (std::launch::async, [&] { return engine.loadLoop (path, 120) == nullptr; });
        if (refused.wait_for (std::chrono::seconds (5)) != std::future_status::ready)
        {
            ADD_FAILURE() << "loading " << path << " blocks";
            // Lets a reader blocked on the FIFO go; a device read stays stuck.
            ::close (::open (fifo.c_str(), O_WRONLY | O_NONBLOCK));
            // A future from std::async waits for its task when destroyed, so a load still stuck
            // here would hang the process; aborting ends it.
            if (refused.wait_for (std::chrono::seconds (5)) != std::future_status::ready)
                std::abort();
        }
        EXPECT_TRUE (refused.get()) << path;
    }
}
#endif

TEST_F (LoopLoadingTest, AStopRaisedMidDecodeGivesUpWithinAChunk)
{
    // 10 seconds of stereo floats, 3.5 MB; the stop comes once a quarter of it is read.
    const auto file =
        audio_fixtures::writeWav (folder.getChildFile ("stopped.wav"), audio_fixtures::makeNoise (2, 441000), 44100.0);
    const auto stopAfter = file.getSize() / 4;
    const auto chunkBytes = (juce::int64) alc::framesPerChunk * 2 * (juce::int64) sizeof (float);

    std::atomic<bool> stop {false};
    // Shared with the engine's opener, so the counts can still be read after the stream is gone.
    // The callback refers to stop and stopAfter, which are declared before the engine and so
    // outlive it.
    auto watch = std::make_shared<StreamWatch>();
    watch->afterRead = [&] (juce::int64 total)
    {
        if (total >= stopAfter)
            stop = true;
    };
    alc::PreviewEngine watched (
        [watch] (const std::string& path) -> std::unique_ptr<juce::InputStream>
        { return std::make_unique<WatchedStream> (alc::platform::RegularFileInputStream::open (path), watch); });

    LogCapture log;
    EXPECT_EQ (watched.loadLoop (pathOf (file), 120, &stop), nullptr);
    EXPECT_LT (watch->bytesRead.load(), stopAfter + chunkBytes) << "it stopped within one chunk of the stop";
    EXPECT_TRUE (watch->destroyed.load());
    EXPECT_TRUE (watched.getWaveformPeaks().empty());
    EXPECT_TRUE (log.messages().empty());
}

TEST_F (LoopLoadingTest, NumbersReadTheSameUnderACommaLocale)
{
    const CommaDecimalLocale german;
    // Without the locale, numbers would print with a dot anyway and the test would prove nothing,
    // so a missing locale is a failure and not a skip.
    ASSERT_TRUE (german.active()) << "scripts/setup generates the de_DE.UTF-8 locale";

    engine.prepare (44100.0, 512);
    const auto file =
        audio_fixtures::writeWav (folder.getChildFile ("comma.wav"), audio_fixtures::makeNoise (1, 50000), 48000.0);
    LogCapture log;
    ASSERT_NE (engine.loadLoop (pathOf (file), 120), nullptr);

    EXPECT_EQ (log.startingWith ("[RESAMPLE]"),
               std::vector<std::string> {"[RESAMPLE] direct, ratio=1.0884, fileSR=48000, hostSR=44100"});
    ASSERT_EQ (log.startingWith ("[LOAD]").size(), 1u);
    // 50000 × 44100 / 48000 = 45937.5, rounded up to 45938 frames, and 45938 - 705600 = -659662.
    EXPECT_NE (log.startingWith ("[LOAD]")[0].find ("expectedLoopLen: 705600.0, loopDelta: -659662.0 (-14958.322ms)"),
               std::string::npos)
        << log.startingWith ("[LOAD]")[0];
}

TEST (LagrangeResampler, MatchesJucesInterpolatorBitForBit)
{
    for (const auto [fileRate, hostRate] :
         {std::pair {48000.0, 44100.0}, std::pair {44100.0, 48000.0}, std::pair {96000.0, 44100.0},
          std::pair {22050.0, 48000.0}, std::pair {44100.0, 44100.5}})
    {
        const auto ratio = fileRate / hostRate;
        const auto input = audio_fixtures::makeNoise (2, 10007, (juce::int64) fileRate);
        // Rounded up so that the last partial step still gets an output: 10007 / 1.088435 =
        // 9193.93 gives 9194 samples.
        const auto outLength = (int) std::ceil (input.getNumSamples() / ratio);

        juce::AudioBuffer<float> ours (2, outLength);
        alc::resampleLagrange (input, ours, ratio);

        for (int channel = 0; channel < 2; ++channel)
        {
            std::vector<float> reference ((size_t) outLength);
            // A new interpolator for each channel, since it carries its last input samples from
            // one call to the next and would leak the left channel into the right.
            juce::LagrangeInterpolator interpolator;
            // The final 0 is the wrap-around: past the end of the input the interpolator is fed
            // silence, not earlier samples.
            interpolator.process (ratio, input.getReadPointer (channel), reference.data(), outLength,
                                  input.getNumSamples(), 0);

            for (int i = 0; i < outLength; ++i)
                ASSERT_EQ (ours.getSample (channel, i), reference[(size_t) i])
                    << "sample " << i << " of channel " << channel << " at ratio " << ratio;
        }
    }
}
