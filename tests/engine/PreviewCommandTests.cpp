/*
 * Runs the built executable's preview command as a child process and judges it from outside: by
 * its exit code, the log lines in its output and the WAV file it bounces. The fixture writes short
 * tones and joins their paths into the JSON map, keyed by tempo, that goes in as --renders. The
 * tests add host options, then read the bounce back to check its rate, length, level or pitch.
 * Exit code 1 stands for audio that could not be loaded and 2 for unusable arguments.
 */
#include "AudioFixtures.h"
#include "support/PathText.h"
#include "tests/TestUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace
{
struct RunResult
{
    // Stays -1 when the process cannot be started, so that case matches none of the codes the
    // tests expect (0, 1 and 2).
    int exitCode = -1;
    juce::String output;
};

RunResult runLumbra (const juce::StringArray& arguments)
{
    juce::StringArray command {LUMBRA_EXECUTABLE};
    command.addArray (arguments);

    juce::ChildProcess process;
    // Both streams are captured, so a log line is found whichever of the two it was written to.
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};

    RunResult result;
    // Read before waiting: this drains the pipe until the child closes it. Waiting first could
    // leave a child with much output stuck on a full pipe until the timeout.
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    result.exitCode = (int) process.getExitCode();
    return result;
}

class PreviewCommandTest : public ::testing::Test
{
protected:
    // Builds {"120": "<path>", "133": "<path>"}. JSON::toString adds the quotes and escapes the
    // path, so Windows backslashes stay valid JSON.
    void SetUp() override
    {
        // Two short renders of an element at 48 kHz: a tone per tempo.
        for (auto [bpm, frequency] : {std::pair {120, 220.0}, std::pair {133, 330.0}})
            renders += (renders.isEmpty() ? "{" : ", ") + juce::String ("\"") + juce::String (bpm) + "\": " +
                       juce::JSON::toString (
                           audio_fixtures::writeWav (folder.getChildFile ("el_" + juce::String (bpm) + ".wav"),
                                                     audio_fixtures::makeTone (2, 96000, 48000.0, frequency), 48000.0)
                               .getFullPathName());
        renders += "}";
    }

    // Must be declared before out, which is initialised from it.
    juce::File folder = testing_utilities::freshFolder ("preview-command");
    juce::String renders;
    juce::File out = folder.getChildFile ("bounce.wav");
};
} // namespace

TEST_F (PreviewCommandTest, BouncesAFreeRunningPreviewAtTheHostTempo)
{
    const auto result = runLumbra ({"preview", "--renders", renders, "--out", out.getFullPathName(), "--host-rate",
                                    "44100", "--block", "512", "--host-bpm", "133", "--seconds", "1.5"});
    ASSERT_EQ (result.exitCode, 0) << result.output;

    double rate = 0.0;
    const auto audio = audio_fixtures::readAudio (out, rate);
    EXPECT_EQ (rate, 44100.0);
    EXPECT_EQ (audio.getNumChannels(), 2);
    // 1.5 s at 44100 Hz. That is 129 blocks of 512 and 102 samples more, so the length is not
    // rounded to whole blocks.
    EXPECT_EQ (audio.getNumSamples(), 66150);
    // The range starts at 4096 to skip the fade-in and ends at 64096, inside the 66150 samples.
    EXPECT_GT (audio.getRMSLevel (0, 4096, 60000), 0.2f);
    EXPECT_GT (audio.getRMSLevel (1, 4096, 60000), 0.2f);

    // Opened a second time for the sample format, as readAudio gives back only the samples and the
    // rate. Passing true deletes the stream if no reader can be made; otherwise the reader owns
    // it.
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (out), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->bitsPerSample, 32u);

    // The settled host tempo chose the 133 render, resampled to the host's rate.
    EXPECT_TRUE (result.output.contains ("[RESAMPLE] direct, ratio=1.0884, fileSR=48000, hostSR=44100"));
    // The ratio is source samples per output sample: 48000 / 44100 = 1.0884.
    EXPECT_TRUE (result.output.contains ("el_133.wav, fileSR: 48000, hostSR: 44100, resampled: yes"));
    EXPECT_FALSE (result.output.contains ("[RENDER_MISMATCH]"));
}

TEST_F (PreviewCommandTest, BouncesAPreviewSyncedToAPlayingTransport)
{
    const auto result =
        runLumbra ({"preview", "--renders", renders, "--out", out.getFullPathName(), "--host-rate", "48000", "--block",
                    "256", "--host-bpm", "120", "--play-from-ppq", "8", "--seconds", "1"});
    ASSERT_EQ (result.exitCode, 0) << result.output;

    double rate = 0.0;
    const auto audio = audio_fixtures::readAudio (out, rate);
    EXPECT_EQ (rate, 48000.0);
    EXPECT_EQ (audio.getNumSamples(), 48000);
    EXPECT_GT (audio.getRMSLevel (0, 4096, 40000), 0.2f);

    // The file and the host both run at 48 kHz, so nothing needs converting.
    EXPECT_TRUE (result.output.contains ("[RESAMPLE] NONE"));
    EXPECT_TRUE (result.output.contains ("[FADE] fadeOutForSync started (host transport START)"));
    // A block of 256 samples at 48 kHz lasts 5.333 ms, or 0.010667 beats at 120 BPM. Sync thus
    // begins with the second block, after the first has faded out the free-running preview.
    EXPECT_TRUE (result.output.contains ("[SYNC_DIAG] FIRST | ppq=8.010667 |")) << result.output;
}

// Pitch-keeping previews need Rubber Band, which Windows builds lack.
#if ! defined(_WIN32)
TEST_F (PreviewCommandTest, BouncesAPreviewThatKeepsItsPitchInAnotherKey)
{
    // At 100 BPM the nearest render is the 120 one, its 220 Hz tone stretched rather than slowed
    // down, and moved up three semitones. A stretch takes the render's full 32 beats.
    const auto full = audio_fixtures::writeWav (folder.getChildFile ("full_120.wav"),
                                                audio_fixtures::makeTone (1, 768000, 48000.0, 220.0), 48000.0);
    // The 768000 samples last 16 s, which is 32 beats at 120 BPM; the fixture's 2 s tones would
    // hold only 4.
    const auto fullRenders = "{\"120\": " + juce::JSON::toString (full.getFullPathName()) + "}";
    const auto result =
        runLumbra ({"preview", "--renders", fullRenders, "--out", out.getFullPathName(), "--host-bpm", "100",
                    "--play-from-ppq", "0", "--seconds", "1.5", "--keep-pitch", "--transpose", "3"});
    ASSERT_EQ (result.exitCode, 0) << result.output;
    // No --host-rate was passed, so 44100 here is the command's default.
    EXPECT_TRUE (result.output.contains ("full_120.wav, fileSR: 48000, hostSR: 44100, BPM: 120 -> 100, transpose: 3"))
        << result.output;

    double rate = 0.0;
    const auto audio = audio_fixtures::readAudio (out, rate);
    // 220 Hz up three semitones is about 261.6 Hz. Had the tone been slowed from 120 to 100 BPM as
    // well, it would come out near 218 Hz, far outside the 0.5 % tolerance.
    const auto expected = 220.0 * std::pow (2.0, 3.0 / 12.0);
    EXPECT_NEAR (audio_fixtures::measuredFrequency (audio, 22050, 60000, rate), expected, expected * 0.005);

    // A transposition needs the stretch it rides on.
    EXPECT_EQ (
        runLumbra ({"preview", "--renders", fullRenders, "--out", out.getFullPathName(), "--transpose", "3"}).exitCode,
        2);
}
#endif

TEST_F (PreviewCommandTest, FailsWhenNothingCanBePlayed)
{
    // The arguments are well formed and only the file is absent, which separates this exit code 1
    // from the 2 expected below.
    const auto missing = runLumbra (
        {"preview", "--renders", "{\"120\": \"/nowhere/x.wav\"}", "--out", out.getFullPathName(), "--seconds", "1"});
    EXPECT_EQ (missing.exitCode, 1);
    EXPECT_TRUE (missing.output.contains ("no render could be loaded"));
    EXPECT_FALSE (out.exists());

    // Usage errors: first no --renders at all, then a block size that is not a number.
    EXPECT_EQ (runLumbra ({"preview", "--out", out.getFullPathName()}).exitCode, 2);
    EXPECT_EQ (
        runLumbra ({"preview", "--renders", renders, "--out", out.getFullPathName(), "--block", "zero"}).exitCode, 2);
}

TEST_F (PreviewCommandTest, PlaysARenderWhoseNameIsNotUtf8)
{
    const auto tone = audio_fixtures::makeTone (2, 48000, 44100.0);
#if defined(_WIN32)
    // Every Windows name is UTF-16, so none is outside Unicode; the counterpart is a name beyond
    // ASCII, whose UTF-8 bytes the command must give back to the system's wide calls.
    const auto path =
        audio_fixtures::writeWav (folder.getChildFile (juce::String::fromUTF8 ("Caf\xc3\xa9_120.wav")), tone, 44100.0)
            .getFullPathName()
            .toStdString();
#else
    // A Latin-1 name: the library JSON carries its path text, which the command turns back
    // into the file's bytes.
    const auto written = audio_fixtures::writeWav (folder.getChildFile ("cafe.wav"), tone, 44100.0);
    // The byte E9 followed by an underscore is not valid UTF-8, so the name is kept in a
    // std::string. The WAV is first written under an ASCII name and then renamed with the raw
    // bytes.
    const auto path = folder.getFullPathName().toStdString() + "/Caf\xe9_120.wav";
    ASSERT_EQ (std::rename (written.getFullPathName().toRawUTF8(), path.c_str()), 0);
#endif
    // The same text goes into the JSON and is looked for in the log, so the command must open the
    // file by its bytes yet report it by its text.
    const auto text = alc::pathText (path);
    // A JSON string: a Windows path's backslashes are escaped.
    const auto quoted = juce::String::fromUTF8 (text.c_str()).replace ("\\", "\\\\");

    const auto result = runLumbra (
        {"preview", "--renders", "{\"120\": \"" + quoted + "\"}", "--out", out.getFullPathName(), "--seconds", "0.5"});

    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains (juce::String::fromUTF8 (("[LOAD] file: " + text + ", fileSR: 44100").c_str())))
        << result.output;
}
