/*
 * Feeds alc::prepareLoop with headers from absurd to valid and checks one of three outcomes: a
 * refusal with a single logged reason, a read that stops where the loop's need stops, or a loop
 * whose samples match a separate resampling. Three of the tests go through prepare, which runs the
 * call on a ClaimingReader and copies what happened into a Prepared, so a file of enormous length
 * can be claimed without existing. The last test reads real noise instead, because there the
 * samples themselves are compared.
 */
#include "engine/LagrangeResampler.h"
#include "engine/LoopPreparation.h"
#include "tests/engine/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
/** A reader that claims whatever a header might, reads silence and remembers how far it was
    asked to read.
*/
class ClaimingReader final : public juce::AudioFormatReader
{
public:
    ClaimingReader (double rate, unsigned int channels, juce::int64 length)
        : juce::AudioFormatReader (nullptr, "claims")
    {
        sampleRate = rate;
        numChannels = channels;
        lengthInSamples = length;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // The destination is typed int although the reader declares float data. Zero has the same
        // bits in both, so this fill is valid silence. A null channel pointer marks a channel the
        // caller does not want.
        for (int c = 0; c < numDestChannels; ++c)
            if (destSamples[c] != nullptr)
                std::fill_n (destSamples[c] + startOffsetInDestBuffer, numSamples, 0);
        // Keeps the end of the request, not its start: 512 frames read from frame 1000 give 1512.
        // Taking the maximum makes the order of the reads irrelevant.
        furthestRead = std::max (furthestRead, startSampleInFile + numSamples);
        return true;
    }

    juce::int64 furthestRead = 0;
};

struct Prepared
{
    bool loaded = false;
    std::vector<std::string> messages;
    juce::int64 furthestRead = 0;
    int numSamples = 0;
};

// Copies the results out before the reader and the loop go out of scope. A refused request leaves
// numSamples at 0, so callers look at loaded first.
Prepared prepare (double rate, unsigned int channels, juce::int64 length, double hostRate, std::int32_t bpm)
{
    ClaimingReader reader (rate, channels, length);
    Prepared result;
    const auto loop =
        alc::prepareLoop (reader, {"claims.wav", bpm, hostRate, nullptr},
                          [&] (const juce::String& message) { result.messages.push_back (message.toStdString()); });
    result.loaded = loop.has_value();
    result.furthestRead = reader.furthestRead;
    result.numSamples = loop.has_value() ? loop->buffer->audio.getNumSamples() : 0;
    return result;
}

constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<double>::infinity();
// Adding to this length or narrowing it to int overflows, so code that uses a claimed length
// before bounding it shows up in these tests.
constexpr auto longest = std::numeric_limits<juce::int64>::max();
} // namespace

TEST (LoopPreparation, RefusesAbsurdClaimsBeforeReadingOrCastingThem)
{
    struct Case
    {
        double rate;
        unsigned int channels;
        juce::int64 length;
        double hostRate;
        std::int32_t bpm;
        std::string reason;
    };

    const std::string rates = " Hz outside 8000..384000 Hz";
    // Apart from the negative length, the rows claim the longest file, so a refusal has to come
    // from the value named in the reason. The limits are tried just outside, as with 7999 and
    // 384001 Hz, and far outside.
    const Case cases[] = {
        {notANumber, 2, longest, 44100.0, 120, "sample rate nan" + rates},
        {infinity, 2, longest, 44100.0, 120, "sample rate inf" + rates},
        {-infinity, 2, longest, 44100.0, 120, "sample rate -inf" + rates},
        {1.0e300, 2, longest, 44100.0, 120, "sample rate 1e+300" + rates},
        {7999.0, 2, longest, 44100.0, 120, "sample rate 7999" + rates},
        {384001.0, 2, longest, 44100.0, 120, "sample rate 384001" + rates},
        {44100.0, 0, longest, 44100.0, 120, "channel count 0 outside 1..8"},
        {44100.0, 9, longest, 44100.0, 120, "channel count 9 outside 1..8"},
        {44100.0, 4000000000u, longest, 44100.0, 120, "channel count 4000000000 outside 1..8"},
        {44100.0, 2, -1, 44100.0, 120, "negative length -1"},
        {44100.0, 2, longest, notANumber, 120, "host sample rate nan" + rates},
        {44100.0, 2, longest, 0.0, 120, "host sample rate 0" + rates},
        {44100.0, 2, longest, 44100.0, 1, "render tempo 1 BPM below 40 BPM"},
        // 48 seconds at 384 kHz in eight channels: 590 MB of floats.
        {384000.0, 8, longest, 384000.0, 40, "a loop of 18432000 frames of 8 channels is more than 67108864 samples"},
    };

    for (const auto& c : cases)
    {
        const auto result = prepare (c.rate, c.channels, c.length, c.hostRate, c.bpm);
        EXPECT_FALSE (result.loaded) << c.reason;
        EXPECT_EQ (result.furthestRead, 0) << c.reason;
        // Comparing the whole vector also fails when a second message follows the right one.
        EXPECT_EQ (result.messages, std::vector<std::string> {"[LOAD] WARNING: refused claims.wav: " + c.reason});
    }
}

TEST (LoopPreparation, ReadsNoFurtherThanTheLoopNeedsWhateverTheClaim)
{
    struct Case
    {
        double rate;
        unsigned int channels;
        double hostRate;
        std::int32_t bpm;
        juce::int64 loopFrames;
        juce::int64 framesRead;
    };

    // The frame counts come from 32 beats. At 120 BPM these last 32 * 60 / 120 = 16 s, which is
    // 705600 frames at 44.1 kHz. The same 16 s are 768000 frames of a 48 kHz file, and the
    // interpolator needs 9 more. At 145 BPM and 384 kHz the length is 5084689.66 frames, cut to
    // 5084689.
    const Case cases[] = {
        {44100.0, 2, 44100.0, 120, 705600, 705600},
        {8000.0, 1, 8000.0, 40, 384000, 384000},
        // Resampled: the loop at the host's rate, and the file's up to the interpolator's reach.
        {48000.0, 2, 44100.0, 120, 705600, 768009},
        {8000.0, 1, 384000.0, 145, 5084689, 105940},
    };

    for (const auto& c : cases)
    {
        const auto result = prepare (c.rate, c.channels, longest, c.hostRate, c.bpm);
        ASSERT_TRUE (result.loaded) << c.rate << " Hz at " << c.bpm << " BPM";
        EXPECT_EQ (result.furthestRead, c.framesRead) << c.rate << " Hz at " << c.bpm << " BPM";
        // A lower bound, since the buffer may hold more frames than the loop; the number of frames
        // read is checked exactly.
        EXPECT_GE (result.numSamples, c.loopFrames) << "the whole loop is there";
    }
}

TEST (LoopPreparation, AnEmptyFileOrANonPositiveTempoGivesNothingAndSaysWhy)
{
    // The third request breaks several rules at once and must still give a single message, so the
    // first failure has to end the checks.
    for (const auto& result : {prepare (44100.0, 2, 0, 44100.0, 120), prepare (44100.0, 2, 1000, 44100.0, 0),
                               prepare (notANumber, 0, 0, notANumber, -5)})
    {
        EXPECT_FALSE (result.loaded);
        ASSERT_EQ (result.messages.size(), 1u);
        EXPECT_EQ (result.messages[0].rfind ("[LOAD] WARNING: refused ", 0), 0u) << result.messages[0];
    }
}

TEST (LoopPreparation, ResamplingWhileDecodingGivesTheSamplesOfResamplingAfterwards)
{
    // Renders shorter than their loop, so all of each is decoded: every sample past the seam
    // crossfade is what resampling the whole render in one go gives, to the bit, however the
    // decoding and the resampling on their two threads interleave.
    const std::pair<double, double> rates[] = {
        {48000.0, 44100.0}, {44100.0, 48000.0}, {96000.0, 44100.0}, {22050.0, 48000.0}};
    for (const auto& [fileRate, hostRate] : rates)
        for (const auto length : {5000, 200000, 16384 * 3 + 1})
        {
            const auto render = audio_fixtures::makeNoise (2, length, length);
            audio_fixtures::BufferReader reader (render, fileRate);
            const auto prepared = alc::prepareLoop (reader, {"noise.wav", 120, hostRate, nullptr}, [] (auto&&) {});
            ASSERT_TRUE (prepared.has_value());

            const auto ratio = fileRate / hostRate;
            // A partial last frame counts as a whole one: 5000 frames from 48 kHz to 44.1 kHz are
            // 4593.75, so 4594 are expected.
            juce::AudioBuffer<float> expected (2, (int) std::ceil (length / ratio));
            alc::resampleLagrange (render, expected, ratio);

            const auto& audio = prepared->buffer->audio;
            ASSERT_EQ (audio.getNumSamples(), expected.getNumSamples()) << fileRate << " -> " << hostRate;
            // The lengths must keep the resampled render above 2048 frames, or the byte count goes
            // negative and wraps to a huge size. The shortest here, 5000 frames from 96 kHz to
            // 44.1 kHz, gives 2297 and leaves 249 to compare.
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_EQ (std::memcmp (audio.getReadPointer (channel, 2048), expected.getReadPointer (channel, 2048),
                                        sizeof (float) * (size_t) (expected.getNumSamples() - 2048)),
                           0)
                    << fileRate << " -> " << hostRate << ", " << length << " frames, channel " << channel;
        }
}
