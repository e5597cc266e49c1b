#include "engine/LoopPreparation.h"
#include "engine/TimeStretch.h"
#include "tests/engine/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

/** Previews that keep their pitch, judged by what is heard: the tone's frequency, the loop's
    length against the host's beats, and where the beats fall after the stretch.
*/
namespace
{
using audio_fixtures::BufferReader;
using audio_fixtures::makeAudio;
using audio_fixtures::makeTone;
using audio_fixtures::measuredFrequency;

constexpr double fileRate = 48000.0;
constexpr double hostRate = 44100.0;
constexpr std::int32_t renderBpm = 120;
// 32 beats at 120 BPM.
constexpr int renderFrames = 768000;

std::unique_ptr<alc::LoopBuffer> prepareKeepingPitch (const juce::AudioBuffer<float>& render, double hostBpm,
                                                      int transpose = 0)
{
    BufferReader reader (render, fileRate);
    alc::LoopRequest request {"render.wav", renderBpm, hostRate, nullptr};
    request.keepPitch = alc::PitchKeeping {hostBpm, transpose};
    auto prepared = alc::prepareLoop (reader, request, [] (const juce::String&) {});
    return prepared.has_value() ? std::move (prepared->buffer) : nullptr;
}

/** A percussive click as a render holds one: a 1.5 kHz burst dying away over 10 ms at 48 kHz. */
float clickAt (int frame)
{
    return 0.9f * std::exp (-frame / 96.0f) *
           std::sin (2.0f * juce::MathConstants<float>::pi * 1500.0f * (float) frame / 48000.0f);
}

double frequencyOfSemitonesAbove440 (int semitones)
{
    return 440.0 * std::pow (2.0, semitones / 12.0);
}
} // namespace

TEST (PitchKeeping, ATonePlaysAtItsPitchForExactly32BeatsOfTheHostTempo)
{
    const auto tone = makeTone (1, renderFrames, fileRate, 440.0);

    struct Case
    {
        double hostBpm;
        int transpose;
        juce::int64 loopFrames; // 32 beats at hostBpm, at 44.1 kHz
    };
    for (const auto& c :
         {Case {126.0, 0, 672000}, Case {100.0, 0, 846720}, Case {180.0, 0, 470400}, Case {126.0, 3, 672000}})
    {
        SCOPED_TRACE (testing::Message() << c.hostBpm << " BPM, " << c.transpose << " semitones");
        const auto loop = prepareKeepingPitch (tone, c.hostBpm, c.transpose);
        ASSERT_NE (loop, nullptr);
        EXPECT_EQ (loop->loopLength, c.loopFrames);
        EXPECT_EQ (loop->sampleRate, 44100);

        // Away from the seam, whose crossfade blends the loop's end into its start.
        const auto frequency = measuredFrequency (loop->audio, 8192, (int) c.loopFrames - 8192, hostRate);
        const auto expected = frequencyOfSemitonesAbove440 (c.transpose);
        EXPECT_NEAR (frequency, expected, expected * 0.005);
    }
}

TEST (PitchKeeping, ClicksOnEveryBeatStayOnTheStretchedBeatGrid)
{
    // One short click on each of the 32 beats.
    const auto beatFrames = renderFrames / 32;
    const auto clicks = makeAudio (1, renderFrames,
                                   [&] (int, int i)
                                   {
                                       const auto intoBeat = i % beatFrames;
                                       return intoBeat < 480 ? clickAt (intoBeat) : 0.0f;
                                   });

    for (const auto hostBpm : {60.0, 100.0, 126.0, 200.0})
    {
        SCOPED_TRACE (testing::Message() << hostBpm << " BPM");
        const auto loop = prepareKeepingPitch (clicks, hostBpm);
        ASSERT_NE (loop, nullptr);
        const auto* x = loop->audio.getReadPointer (0);
        const auto hostBeat = static_cast<double> (loop->loopLength) / 32.0;
        const auto tolerance = static_cast<int> (0.002 * hostRate);

        // Beat 0 sits in the seam's crossfade, which blends it with the loop's end.
        double sum = 0.0;
        int latest = 0;
        for (int beat = 1; beat < 32; ++beat)
        {
            const auto expected = static_cast<int> (std::lround (beat * hostBeat));
            // The click's onset: the first sample near the beat above a third of the click's height.
            int onset = -1;
            for (int i = expected - 4 * tolerance; i < expected + 4 * tolerance && onset < 0; ++i)
                if (std::abs (x[i]) > 0.3f)
                    onset = i;
            ASSERT_GE (onset, 0) << "beat " << beat;
            sum += onset - expected;
            latest = std::max (latest, std::abs (onset - expected));
        }
        // Every beat as heard, not only their average: the stretcher alone puts single clicks up
        // to 3 ms off at some ratios, which a producer hears as a loose groove.
        EXPECT_LE (latest, tolerance);
        std::cout << hostBpm << " BPM: clicks " << sum / 31.0 / hostRate * 1000.0 << " ms late on average, at most "
                  << latest / hostRate * 1000.0 << " ms off\n";
    }
}

TEST (PitchKeeping, AToneUnderTheClicksStaysInTuneAndWholeWhileTheyAreMovedOntoTheGrid)
{
    // Putting the clicks back on the grid must not be paid for by the sound between them.
    const auto beatFrames = renderFrames / 32;
    const auto mixed = makeAudio (1, renderFrames,
                                  [&] (int, int i)
                                  {
                                      const auto intoBeat = i % beatFrames;
                                      const auto tone = 0.2f * std::sin (2.0f * juce::MathConstants<float>::pi *
                                                                         440.0f * (float) i / (float) fileRate);
                                      return tone + (intoBeat < 480 ? clickAt (intoBeat) : 0.0f);
                                  });
    const auto loop = prepareKeepingPitch (mixed, 100.0);
    ASSERT_NE (loop, nullptr);
    const auto hostBeat = static_cast<int> (loop->loopLength / 32);
    const auto fiveMs = static_cast<int> (0.005 * hostRate);
    for (int beat = 1; beat < 31; ++beat)
    {
        SCOPED_TRACE (testing::Message() << "after beat " << beat);
        // From when the click has died away until the stretcher's own window reaches the next
        // one (R3 thins a tone for a few milliseconds some 20 ms before an attack, aligned or not).
        const auto from = beat * hostBeat + 6 * fiveMs;
        const auto to = (beat + 1) * hostBeat - 6 * fiveMs;
        EXPECT_NEAR (measuredFrequency (loop->audio, from, to, hostRate), 440.0, 440.0 * 0.01);
        for (int at = from; at + fiveMs <= to; at += fiveMs)
            EXPECT_NEAR (loop->audio.getRMSLevel (0, at, fiveMs), 0.2f / std::sqrt (2.0f), 0.2f * 0.1f) << at;
    }
}

TEST (PitchKeeping, TheStretchedLoopRunsAtFullStrengthIntoAndOutOfTheWrap)
{
    // A stretcher left to itself fades in at the start of what it is given and rings out at
    // the end; a loop's start and end are the middle of its sound and must be as loud as it.
    const auto tone = makeTone (1, renderFrames, fileRate, 500.0);
    const auto stretched = alc::stretchLoop (tone, renderFrames, fileRate, {672000, fileRate / hostRate}, nullptr);
    ASSERT_TRUE (stretched.has_value());
    ASSERT_EQ (stretched->getNumSamples(), 672000);
    const auto middle = stretched->getRMSLevel (0, 336000, 1024);
    EXPECT_GT (middle, 0.1f);
    EXPECT_NEAR (stretched->getRMSLevel (0, 0, 1024), middle, middle * 0.05f);
    EXPECT_NEAR (stretched->getRMSLevel (0, 672000 - 1024, 1024), middle, middle * 0.05f);
}

TEST (PitchKeeping, RequestsOutsideWhatAStretchCanDoAreRefusedWithAReason)
{
    const auto tone = makeTone (1, renderFrames / 8, fileRate, 440.0);
    for (const auto& [hostBpm, transpose] : std::vector<std::pair<double, int>> {
             {std::nan (""), 0}, {0.0, 0}, {-120.0, 0}, {10.0, 0}, {1.0e9, 0}, {126.0, 13}, {126.0, -40}})
    {
        SCOPED_TRACE (testing::Message() << hostBpm << " BPM, " << transpose << " semitones");
        BufferReader reader (tone, fileRate);
        alc::LoopRequest request {"render.wav", renderBpm, hostRate, nullptr};
        request.keepPitch = alc::PitchKeeping {hostBpm, transpose};
        std::vector<juce::String> messages;
        EXPECT_FALSE (alc::prepareLoop (reader, request, [&] (const juce::String& m) { messages.push_back (m); }));
        ASSERT_EQ (messages.size(), 1u);
        EXPECT_TRUE (messages[0].startsWith ("[LOAD] WARNING: refused render.wav: ")) << messages[0];
    }
}
