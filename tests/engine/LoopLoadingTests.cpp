#include "AudioFixtures.h"
#include "EngineTestSupport.h"
#include "engine/LagrangeResampler.h"
#include "tests/TestUtilities.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>

using namespace engine_testing;

namespace
{
std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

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
    const auto file = audio_fixtures::writeWav (folder.getChildFile ("r48.wav"), input, 48000.0);

    LogCapture log;
    const auto loop = engine.loadLoop (pathOf (file), 120);

    ASSERT_NE (loop, nullptr);
    EXPECT_EQ (loop->audio.getNumSamples(), 91875);
    EXPECT_EQ (loop->sampleRate, 44100);
    EXPECT_EQ (loop->loopLength, 91875);

    const auto ratio = 48000.0 / 44100.0;
    for (int i : {3000, 50000, 91000})
        EXPECT_NEAR (loop->audio.getSample (0, i) * 131072.0, i * ratio - 2.0, 1.0e-2) << i;

    const auto messages = log.messages();
    ASSERT_EQ (messages.size(), 3u);
    EXPECT_EQ (messages[0], "[RESAMPLE] direct, ratio=1.0884, fileSR=48000, hostSR=44100");
    EXPECT_EQ (messages[1], "[CROSSFADE] pre-baked 2048 samples (Windows)");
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
    EXPECT_EQ (log.startingWith ("[RESAMPLE]")[0], "[RESAMPLE] NONE \xe2\x80\x94 file SR matches host SR (44100)");
    EXPECT_NE (log.startingWith ("[LOAD]")[0].find (", hostSR: 44100.5, resampled: no, loopLen: 10000 frames"),
               std::string::npos);
}

TEST_F (LoopLoadingTest, CutsTheLoopTo32BeatsAtTheRenderTempo)
{
    struct Case
    {
        double rate;
        int bpm;
        juce::int64 expected;
    };

    for (const auto& c : {Case {44100.0, 133, 636631}, Case {44100.0, 145, 583944}, Case {48000.0, 120, 768000}})
    {
        engine.prepare (c.rate, 512);
        const auto length = (int) c.expected + 5000;
        const auto file =
            audio_fixtures::writeWav (folder.getChildFile ("long.wav"),
                                      audio_fixtures::makeAudio (1, length, [] (int, int) { return 0.0f; }), c.rate);
        const auto loop = engine.loadLoop (pathOf (file), c.bpm);

        ASSERT_NE (loop, nullptr);
        EXPECT_EQ (loop->loopLength, c.expected) << c.bpm << " BPM at " << c.rate;
        EXPECT_EQ (loop->audio.getNumSamples(), length) << "the render's extra samples stay in the buffer";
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
                                                      return (i % 7 == 3 ? -1.0f : 0.5f) * (float) (i % 13) / 20.0f;
                                                  });
    const auto file = audio_fixtures::writeWav (folder.getChildFile ("peaks.wav"), audio, 44100.0);
    ASSERT_NE (engine.loadLoop (pathOf (file), 120), nullptr);

    const auto peaks = engine.getWaveformPeaks();
    ASSERT_EQ (peaks.size(), 128u);
    for (int n = 0; n < 128; ++n)
    {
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

    EXPECT_TRUE (log.messages().empty());
    EXPECT_EQ (engine.getWaveformPeaks(), peaks);
}

namespace
{
/** A WAV header that claims dataBytes of audio; the file itself holds none of it. */
juce::File writeLyingWav (const juce::File& file, int channels, int bitsPerSample, juce::uint32 dataBytes)
{
    juce::MemoryOutputStream out;
    const auto bytesPerFrame = channels * bitsPerSample / 8;
    out.write ("RIFF", 4);
    out.writeInt ((int) (dataBytes + 36));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (44100);
    out.writeInt (44100 * bytesPerFrame);
    out.writeShort ((short) bytesPerFrame);
    out.writeShort ((short) bitsPerSample);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    for (int i = 0; i < 4096; ++i)
        out.writeByte (0);
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool underSanitizer = true;
#else
constexpr bool underSanitizer = false;
#endif

/** Caps this process's address space for its lifetime, so a huge allocation fails for sure. */
class AddressSpaceCap
{
public:
    explicit AddressSpaceCap (rlim_t headroomBytes)
    {
        getrlimit (RLIMIT_AS, &previous);
        long pages = 0;
        std::ifstream ("/proc/self/statm") >> pages;
        rlimit capped = previous;
        capped.rlim_cur = (rlim_t) pages * (rlim_t) getpagesize() + headroomBytes;
        setrlimit (RLIMIT_AS, &capped);
    }

    ~AddressSpaceCap() { setrlimit (RLIMIT_AS, &previous); }

private:
    rlimit previous {};
};
} // namespace

TEST_F (LoopLoadingTest, ARenderTooLargeToHoldFailsWithoutDisturbingThePlayingPreview)
{
    const auto playing =
        audio_fixtures::writeWav (folder.getChildFile ("playing.wav"), audio_fixtures::makeNoise (1, 5000), 44100.0);
    engine.setVolume (1.0f);
    engine.loadRenders ({{120, pathOf (playing)}}, 120.0);
    ASSERT_TRUE (engine.isPlaying());
    const auto* before = alc::PreviewEngineTestAccess::current (engine);
    const auto peaks = engine.getWaveformPeaks();

    // More frames than any audio buffer can index: refused before anything is allocated.
    const auto tooLong = writeLyingWav (folder.getChildFile ("too-long.wav"), 1, 8, 0xFFFFFF00u);
    engine.loadRenders ({{120, pathOf (tooLong)}}, 120.0);

    if (! underSanitizer)
    {
        // About a billion stereo frames, 8.6 GB as floats: more than the capped process may map.
        const auto huge = writeLyingWav (folder.getChildFile ("huge.wav"), 2, 16, 0xFFFFFF00u);
        LogCapture log;
        {
            const AddressSpaceCap cap (1024u * 1024u * 1024u);
            EXPECT_EQ (engine.loadLoop (pathOf (huge), 120), nullptr);
        }
        EXPECT_EQ (log.messages(),
                   std::vector<std::string> {"[LOAD] WARNING: not enough memory to load " + pathOf (huge)});
    }

    EXPECT_TRUE (engine.isPlaying());
    EXPECT_EQ (alc::PreviewEngineTestAccess::current (engine), before);
    EXPECT_EQ (engine.getWaveformPeaks(), peaks);
    EXPECT_GT (processBlock (engine, 512, nullptr).getMagnitude (0, 0, 512), 0.0f);
}

TEST (LagrangeResampler, MatchesJucesInterpolatorBitForBit)
{
    for (const auto [fileRate, hostRate] :
         {std::pair {48000.0, 44100.0}, std::pair {44100.0, 48000.0}, std::pair {96000.0, 44100.0},
          std::pair {22050.0, 48000.0}, std::pair {44100.0, 44100.5}})
    {
        const auto ratio = fileRate / hostRate;
        const auto input = audio_fixtures::makeNoise (2, 10007, (juce::int64) fileRate);
        const auto outLength = (int) std::ceil (input.getNumSamples() / ratio);

        juce::AudioBuffer<float> ours (2, outLength);
        alc::resampleLagrange (input, ours, ratio);

        for (int channel = 0; channel < 2; ++channel)
        {
            std::vector<float> reference ((size_t) outLength);
            juce::LagrangeInterpolator interpolator;
            interpolator.process (ratio, input.getReadPointer (channel), reference.data(), outLength,
                                  input.getNumSamples(), 0);

            for (int i = 0; i < outLength; ++i)
                ASSERT_EQ (ours.getSample (channel, i), reference[(size_t) i])
                    << "sample " << i << " of channel " << channel << " at ratio " << ratio;
        }
    }
}
