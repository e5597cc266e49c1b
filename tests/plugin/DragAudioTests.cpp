#include "engine/LoopBounce.h"
#include "engine/PreviewEngine.h"
#include "platform/FileStamp.h"
#include "plugin/DragAudioCache.h"
#include "plugin/DragAudioMaker.h"
#include "tests/ScriptedPlayHead.h"
#include "tests/TestUtilities.h"
#include "tests/engine/AudioFixtures.h"

#include <gtest/gtest.h>

#include <thread>

/** The audio a drag hands to the host: the preview's loop as the engine plays it, in a
    per-user cache that reuses a file while everything it was made from holds.
*/
namespace
{
using alc::DragAudioCache;
using alc::DragAudioRequest;
using alc::DragAudioStatus;

/** A render long enough for a 32-beat loop at its tempo, of noise, so every misplaced or
    misread sample shows.
*/
juce::File writeRender (const juce::File& file, int renderBpm, double rate, juce::int64 seed = 1)
{
    const auto frames = static_cast<int> (rate * 1920.0 / renderBpm) + 4096;
    return audio_fixtures::writeWav (file, audio_fixtures::makeNoise (2, frames, seed), rate);
}

DragAudioRequest requestFor (const juce::File& render, int renderBpm, double hostBpm, double hostRate)
{
    DragAudioRequest request;
    request.renderPath = render.getFullPathName().toStdString();
    request.renderBpm = renderBpm;
    request.hostBpm = hostBpm;
    request.hostRate = hostRate;
    request.clipName = "Night Pack - Bass";
    return request;
}

/** What the engine plays of the render from the host's transport start, locked to it at
    hostBpm: blocks of 512 with the play head moving on as a host's does.
*/
juce::AudioBuffer<float> enginePlays (const juce::File& render, int renderBpm, double hostBpm, double hostRate,
                                      int numFrames)
{
    alc::PreviewEngine engine;
    engine.prepare (hostRate, 512);
    engine.setVolume (1.0f);
    EXPECT_EQ (engine.loadRenders ({{renderBpm, render.getFullPathName().toStdString()}}, renderBpm),
               alc::LoadOutcome::started);

    ScriptedPlayHead head;
    juce::AudioBuffer<float> played (2, numFrames);
    played.clear();
    constexpr int block = 512;
    // The first playing block fades the free-running preview out; playback is locked from the next.
    for (int start = -block; start < numFrames; start += block)
    {
        const auto length = std::min (block, numFrames - std::max (start, 0));
        juce::AudioBuffer<float> buffer (2, length);
        buffer.clear();
        head.play (std::max (start, 0) * hostBpm / (60.0 * hostRate), hostBpm);
        engine.process (buffer, &head, hostBpm);
        if (start >= 0)
            for (int channel = 0; channel < 2; ++channel)
                played.copyFrom (channel, start, buffer, channel, 0, length);
    }
    return played;
}

struct DragAudio : ::testing::Test
{
    void SetUp() override
    {
        folder = testing_utilities::freshFolder ("drag-audio");
        renders = testing_utilities::freshFolder ("renders");
    }

    juce::File folder, renders;
};
} // namespace

TEST_F (DragAudio, TheFileIs32BeatsAtTheHostTempoAndRateAndHoldsWhatTheEnginePlays)
{
    struct Case
    {
        int renderBpm;
        double fileRate;
        double hostBpm;
        double hostRate;
        int frames;
        const char* name;
    };
    // The render at its own tempo and rate; one the host plays slower and at another rate
    // (varispeed and resampling); one that does not fall on a whole frame; a host tempo
    // between whole BPM, which the file follows exactly.
    const Case cases[] = {
        {120, 44100.0, 120.0, 44100.0, 705600, "Night Pack - Bass 120 BPM.wav"},
        {133, 44100.0, 128.0, 48000.0, 720000, "Night Pack - Bass 128 BPM.wav"},
        {145, 48000.0, 133.0, 44100.0, 636632, "Night Pack - Bass 133 BPM.wav"},
        {120, 44100.0, 128.5, 44100.0, 658926, "Night Pack - Bass 128.5 BPM.wav"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.renderBpm) + " BPM render played at " + juce::String (c.hostBpm) + " BPM, " +
                      juce::String (c.hostRate) + " Hz");
        const auto render =
            writeRender (renders.getChildFile ("Bass_" + juce::String (c.renderBpm) + ".wav"), c.renderBpm, c.fileRate);

        const auto result = DragAudioCache (folder).make (requestFor (render, c.renderBpm, c.hostBpm, c.hostRate));
        ASSERT_EQ (result.status, DragAudioStatus::made);
        EXPECT_EQ (result.file.getFileName(), c.name);

        double rate = 0.0;
        const auto file = audio_fixtures::readAudio (result.file, rate);
        EXPECT_EQ (rate, c.hostRate);
        ASSERT_EQ (file.getNumChannels(), 2);
        ASSERT_EQ (file.getNumSamples(), c.frames);
        EXPECT_EQ (alc::framesOfLoopAt (c.hostBpm, c.hostRate), c.frames);

        // Past the engine's start-up ramps the two agree sample for sample, to the end of the cycle.
        const auto played = enginePlays (render, c.renderBpm, c.hostBpm, c.hostRate, c.frames);
        constexpr int settled = 8192;
        EXPECT_GT (played.getRMSLevel (0, settled, c.frames - settled), 0.1f) << "the engine played the loop";
        int mismatches = 0;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = settled; i < c.frames; ++i)
                if (std::abs (file.getSample (channel, i) - played.getSample (channel, i)) > 1.0e-5f &&
                    mismatches++ == 0)
                    ADD_FAILURE() << "channel " << channel << " frame " << i << ": file " << file.getSample (channel, i)
                                  << ", engine " << played.getSample (channel, i);
        EXPECT_EQ (mismatches, 0);
    }
}

TEST_F (DragAudio, WithKeyLockTheFileIsTheStretchedLoopInItsOwnPitchOrMovedIntoTheKey)
{
    // A 440 Hz tone rendered at 120 BPM and 48 kHz, for a host at 90 BPM and 44.1 kHz: sped
    // down with the tempo it sounds at 330 Hz.
    constexpr double fileRate = 48000.0, hostRate = 44100.0, hostBpm = 90.0;
    const auto render = audio_fixtures::writeWav (
        renders.getChildFile ("Tone_120.wav"), audio_fixtures::makeTone (1, 768000 + 4096, fileRate, 440.0), fileRate);
    struct Case
    {
        alc::PreviewPitch pitch;
        double frequency;
        const char* name;
        DragAudioStatus status;
    };
#if defined(_WIN32)
    // Windows builds cannot stretch: with Key lock the preview goes on playing the loop slowed
    // down with the tempo, and the drag hands over that very file.
    const Case cases[] = {
        {{false, 0}, 330.0, "Night Pack - Bass 90 BPM.wav", DragAudioStatus::made},
        {{true, 0}, 330.0, "Night Pack - Bass 90 BPM.wav", DragAudioStatus::reused},
        {{true, 3}, 330.0, "Night Pack - Bass 90 BPM.wav", DragAudioStatus::reused},
    };
#else
    const Case cases[] = {
        {{false, 0}, 330.0, "Night Pack - Bass 90 BPM.wav", DragAudioStatus::made},
        {{true, 0}, 440.0, "Night Pack - Bass 90 BPM.wav", DragAudioStatus::made},
        {{true, 3}, 523.25, "Night Pack - Bass 90 BPM +3 st.wav", DragAudioStatus::made},
    };
#endif

    DragAudioCache cache (folder);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("keep pitch ") + (c.pitch.keepPitch ? "on, " : "off, ") +
                      juce::String (c.pitch.transposeSemitones) + " semitones");
        auto request = requestFor (render, 120, hostBpm, hostRate);
        request.pitch = c.pitch;
        const auto result = cache.make (request);
        ASSERT_EQ (result.status, c.status) << "each its own file where it sounds different";
        EXPECT_EQ (result.file.getFileName(), c.name);

        double rate = 0.0;
        const auto file = audio_fixtures::readAudio (result.file, rate);
        EXPECT_EQ (rate, hostRate);
        ASSERT_EQ (file.getNumSamples(), 940800) << "32 beats at 90 BPM";
        // Away from the seam, whose crossfade blends the loop's end into its start.
        const auto frequency = audio_fixtures::measuredFrequency (file, 8192, file.getNumSamples() - 8192, hostRate);
        EXPECT_NEAR (frequency, c.frequency, c.frequency * 0.005);
    }
}

TEST_F (DragAudio, AFileIsReusedWhileItsRenderTempoAndRateHoldAndMadeAgainWhenOneChanges)
{
    const auto render = writeRender (renders.getChildFile ("Bass_120.wav"), 120, 44100.0);
    const auto request = requestFor (render, 120, 120, 44100.0);
    DragAudioCache cache (folder);

    const auto first = cache.make (request);
    ASSERT_EQ (first.status, DragAudioStatus::made);
    juce::MemoryBlock firstBytes;
    ASSERT_TRUE (first.file.loadFileAsData (firstBytes));

    const auto again = cache.make (request);
    EXPECT_EQ (again.status, DragAudioStatus::reused);
    EXPECT_EQ (again.file, first.file);

    auto otherRate = request;
    otherRate.hostRate = 48000.0;
    const auto atOtherRate = cache.make (otherRate);
    EXPECT_EQ (atOtherRate.status, DragAudioStatus::made);
    EXPECT_NE (atOtherRate.file, first.file);

    // A tempo that rounds to the same whole BPM still makes a loop of another length.
    auto otherTempo = request;
    otherTempo.hostBpm = 120.4;
    const auto atOtherTempo = cache.make (otherTempo);
    EXPECT_EQ (atOtherTempo.status, DragAudioStatus::made);
    EXPECT_EQ (atOtherTempo.file.getFileName(), "Night Pack - Bass 120.4 BPM.wav");

    // The producer replaces the render with another of the same size.
    writeRender (render, 120, 44100.0, 2);
    render.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    const auto changed = cache.make (request);
    ASSERT_EQ (changed.status, DragAudioStatus::made);
    EXPECT_NE (changed.file, first.file);
    juce::MemoryBlock changedBytes;
    ASSERT_TRUE (changed.file.loadFileAsData (changedBytes));
    EXPECT_EQ (changedBytes.getSize(), firstBytes.getSize());
    EXPECT_NE (changedBytes, firstBytes) << "made from the new render";
    EXPECT_EQ (cache.make (request).status, DragAudioStatus::reused);
}

TEST_F (DragAudio, WritingAFileRemovesOldEntriesAndKeepsTheNewestWithinTheLimits)
{
    const auto now = juce::Time::getCurrentTime();
    const auto entryAged = [this, now] (const juce::String& name, juce::RelativeTime age)
    {
        const auto entry = folder.getChildFile (name);
        EXPECT_TRUE (entry.createDirectory());
        entry.getChildFile ("Old 120 BPM.wav").replaceWithText (juce::String::repeatedString ("x", 1000));
        EXPECT_TRUE (alc::platform::setModificationTime (entry.getChildFile ("Old 120 BPM.wav"), now - age));
        EXPECT_TRUE (alc::platform::setModificationTime (entry, now - age));
        return entry;
    };

    const auto old = entryAged ("old", juce::RelativeTime::days (4));
    const auto older = entryAged ("older", juce::RelativeTime::days (30));
    const auto hourOld = entryAged ("hour", juce::RelativeTime::hours (1));
    const auto dayOld = entryAged ("day", juce::RelativeTime::days (1));
    const auto twoDaysOld = entryAged ("twodays", juce::RelativeTime::days (2));

    const auto render = writeRender (renders.getChildFile ("Bass_120.wav"), 120, 44100.0);
    const auto made = DragAudioCache (folder, {juce::RelativeTime::days (3), 3, juce::int64 {1} << 30})
                          .make (requestFor (render, 120, 120, 44100.0));
    ASSERT_EQ (made.status, DragAudioStatus::made);

    EXPECT_TRUE (made.file.existsAsFile());
    EXPECT_FALSE (old.exists()) << "older than the age limit";
    EXPECT_FALSE (older.exists());
    EXPECT_TRUE (hourOld.exists()) << "the newest within the count";
    EXPECT_TRUE (dayOld.exists());
    EXPECT_FALSE (twoDaysOld.exists()) << "beyond the count";

    // A size limit below the new file and the smallest of the others keeps the new file alone.
    auto otherClip = requestFor (render, 120, 120, 44100.0);
    otherClip.clipName = "Night Pack - Bass Again";
    const auto other =
        DragAudioCache (folder, {juce::RelativeTime::days (3), 32, made.file.getSize() + 500}).make (otherClip);
    ASSERT_EQ (other.status, DragAudioStatus::made);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_TRUE (other.file.existsAsFile());

    // A file used again is as young as a new one, its folder too: the trimming keeps it.
    const auto entry = other.file.getParentDirectory();
    ASSERT_TRUE (alc::platform::setModificationTime (entry, now - juce::RelativeTime::days (4)));
    ASSERT_EQ (DragAudioCache (folder).make (otherClip).status, DragAudioStatus::reused);
    EXPECT_GT (entry.getLastModificationTime(), now - juce::RelativeTime::minutes (1));
    EXPECT_GT (other.file.getLastModificationTime(), now - juce::RelativeTime::minutes (1));
}

TEST_F (DragAudio, WhatCannotBeMadeSaysWhy)
{
    const auto render = writeRender (renders.getChildFile ("Bass_120.wav"), 120, 44100.0);
    const auto notAudio = renders.getChildFile ("Bass_133.ogg");
    notAudio.replaceWithText ("not audio");

    EXPECT_EQ (DragAudioCache (folder).make (requestFor (renders.getChildFile ("gone.ogg"), 120, 120, 44100.0)).status,
               DragAudioStatus::unreadable);
    EXPECT_EQ (DragAudioCache (folder).make (requestFor (renders, 120, 120, 44100.0)).status,
               DragAudioStatus::unreadable)
        << "a folder is no render";
    EXPECT_EQ (DragAudioCache (folder).make (requestFor (notAudio, 133, 120, 44100.0)).status,
               DragAudioStatus::unreadable);
    EXPECT_EQ (DragAudioCache (folder).make (requestFor (render, 120, 0, 44100.0)).status, DragAudioStatus::refused);
    EXPECT_EQ (DragAudioCache (folder.getChildFile ("missing")).make (requestFor (render, 120, 120, 44100.0)).status,
               DragAudioStatus::notWritten);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "nothing half made is left";

    const std::atomic<bool> stop {true};
    EXPECT_EQ (DragAudioCache (folder).make (requestFor (render, 120, 120, 44100.0), &stop).status,
               DragAudioStatus::cancelled);
}

TEST_F (DragAudio, TheMakerAnswersOnTheMessageThreadAndOneThatIsGoneStartsNothingMore)
{
    const auto render = writeRender (renders.getChildFile ("Bass_120.wav"), 120, 44100.0);

    std::optional<alc::DragAudioResult> answer;
    bool onMessageThread = false;
    {
        alc::DragAudioMaker maker ([this] { return folder; });
        maker.make (requestFor (render, 120, 120, 44100.0),
                    [&] (alc::DragAudioResult result)
                    {
                        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                        answer = result;
                    });
        ASSERT_TRUE (testing_utilities::pumpUntil ([&] { return answer.has_value(); }, 20000));
    }
    EXPECT_TRUE (onMessageThread);
    EXPECT_EQ (answer->status, DragAudioStatus::made);
    EXPECT_TRUE (answer->file.existsAsFile());

    // Three more, each to be made; the maker goes at once. What runs gives up or finishes, and
    // the queued ones never start.
    int answers = 0;
    {
        alc::DragAudioMaker maker ([this] { return folder; });
        for (const auto bpm : {121, 122, 123})
            maker.make (requestFor (render, 120, bpm, 44100.0), [&answers] (alc::DragAudioResult) { ++answers; });
    }
    testing_utilities::pumpUntil ([] { return false; }, 300);
    EXPECT_LE (answers, 1);
    EXPECT_LE (folder.getNumberOfChildFiles (juce::File::findDirectories), 2);
}
