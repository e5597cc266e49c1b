/*
 * Checks that a loop decoded once is played again from memory, and that a changed, cancelled or
 * evicted one is not. The fixture hands its engine a stream opener that counts its calls, so a
 * rise in the count means a decode and an unchanged count means a cache hit. The engine tests load
 * through loadLoop and compare that count, and in places the samples or the waveform peaks as
 * well. The remaining tests drive LoopCache directly with made-up loops and keys, which lets them
 * set sizes and recency exactly.
 */
#include "AudioFixtures.h"
#include "EngineTestSupport.h"
#include "engine/LoopCache.h"
#include "platform/RegularFile.h"
#include "tests/TestUtilities.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <fstream>

using namespace engine_testing;

namespace
{
std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// Compares the shapes first, so memcmp stays inside both buffers. It compares bytes, not float
// values: 0.0 and -0.0 would count as different.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel),
                         sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

/** An engine that counts how often it opens a render, which is how often it decodes one. */
class LoopCacheTest : public ::testing::Test
{
protected:
    juce::File folder = testing_utilities::freshFolder ("loop-cache");
    // Declared before engine, because members are initialised in order and the engine's opener
    // copies this pointer.
    std::shared_ptr<std::atomic<int>> opens = std::make_shared<std::atomic<int>> (0);
    alc::PreviewEngine engine {[opens = opens] (const std::string& path) -> std::unique_ptr<juce::InputStream>
                               {
                                   ++*opens;
                                   return alc::platform::RegularFileInputStream::open (path);
                               }};

    juce::File noiseRender (const char* name, juce::int64 seed, int length = 60000)
    {
        return audio_fixtures::writeWav (folder.getChildFile (name), audio_fixtures::makeNoise (2, length, seed),
                                         48000.0);
    }
};

/** A cached loop of numSamples stereo frames whose samples all hold value. */
std::shared_ptr<const alc::CachedLoop> cachedLoop (int numSamples, float value = 0.0f)
{
    auto loop = std::make_shared<alc::CachedLoop>();
    loop->loop.audio.setSize (2, numSamples);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (loop->loop.audio.getWritePointer (channel), value, numSamples);
    loop->loop.loopLength = numSamples;
    return loop;
}

// Keys made here share one stamp, host rate and tempo, so two of them differ by path alone.
alc::LoopKey keyFor (const std::string& path)
{
    return alc::LoopKey {path, alc::platform::FileStamp {1, 2, 3, 4, 5}, 44100.0, 120};
}
} // namespace

TEST_F (LoopCacheTest, AReAuditionPlaysTheCachedLoopWithoutDecoding)
{
    engine.prepare (44100.0, 512);
    const auto first = noiseRender ("first.wav", 1);
    const auto other = noiseRender ("other.wav", 2);

    const auto loaded = engine.loadLoop (pathOf (first), 120);
    ASSERT_NE (loaded, nullptr);
    const auto loadedPeaks = engine.getWaveformPeaks();
    ASSERT_NE (engine.loadLoop (pathOf (other), 120), nullptr);
    // The second load must have replaced the peaks, or the last peak check below would pass
    // without the cache restoring anything.
    ASSERT_NE (engine.getWaveformPeaks(), loadedPeaks);
    ASSERT_EQ (opens->load(), 2);

    LogCapture log;
    const auto again = engine.loadLoop (pathOf (first), 120);
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (opens->load(), 2) << "decoded again";
    EXPECT_TRUE (sameSamples (again->audio, loaded->audio));
    EXPECT_EQ (again->loopLength, loaded->loopLength);
    EXPECT_EQ (again->sampleRate, 44100);
    EXPECT_EQ (engine.getWaveformPeaks(), loadedPeaks) << "the peaks are the re-auditioned loop's";
    EXPECT_EQ (log.startingWith ("[LOAD] cached: " + pathOf (first)).size(), 1u);
}

TEST_F (LoopCacheTest, EachHostRateAndRenderTempoIsALoopOfItsOwn)
{
    // 120000 frames are 2.5 seconds, well under 32 beats at the tempos below (13.2 seconds at 145
    // BPM), so the loop is not cut and the tempo matters here as part of the key.
    const auto render = noiseRender ("render.wav", 3, 120000);
    const std::pair<double, std::int32_t> cases[] = {{44100.0, 120}, {48000.0, 120}, {44100.0, 133}, {96000.0, 145}};

    // The first round decodes each of the four combinations once. The second opens nothing, which
    // needs all four loops to be held at the same time.
    for (int round = 0; round < 2; ++round)
        for (const auto& [hostRate, bpm] : cases)
        {
            const auto opensBefore = opens->load();
            engine.prepare (hostRate, 512);
            const auto loop = engine.loadLoop (pathOf (render), bpm);
            ASSERT_NE (loop, nullptr);
            EXPECT_EQ (loop->renderBpm, bpm);
            EXPECT_EQ (loop->sampleRate, (int) hostRate);
            EXPECT_EQ (opens->load() - opensBefore, round == 0 ? 1 : 0) << hostRate << " Hz, " << bpm << " BPM";
        }
}

// Times put back to the nanosecond with utimensat: POSIX only.
#if ! defined(_WIN32)
TEST_F (LoopCacheTest, AChangedFileIsNeverServedStale)
{
    // Rewritten in place with the same size and its old modification time put back, and then
    // replaced by another file under the same name: each time the new audio plays.
    engine.prepare (48000.0, 512);
    auto render = noiseRender ("render.wav", 4);
    struct stat before
    {
    };
    ASSERT_EQ (::stat (pathOf (render).c_str(), &before), 0);
    ASSERT_NE (engine.loadLoop (pathOf (render), 120), nullptr);

    // Rewritten through the same file (same inode), as an editor saving in place does.
    const auto rewritten = audio_fixtures::makeNoise (2, 60000, 5);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (audio_fixtures::writeWav (folder.getChildFile ("b.wav"), rewritten, 48000.0).loadFileAsData (bytes));
    // Equal sizes matter: a different length would give the change away before the times come into
    // it.
    ASSERT_EQ ((juce::int64) bytes.getSize(), render.getSize());
    {
        // Opening for both reading and writing keeps the existing file and does not truncate it.
        // The block closes the stream so that its bytes are flushed before the times are put back;
        // a later write would move the modification time on again.
        std::ofstream out (pathOf (render), std::ios::binary | std::ios::in | std::ios::out);
        out.write (static_cast<const char*> (bytes.getData()), (std::streamsize) bytes.getSize());
        ASSERT_TRUE (out.good());
    }
    // To the nanosecond: only the change time, which no program can set, still tells.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ (::utimensat (AT_FDCWD, pathOf (render).c_str(), times, 0), 0);
    struct stat after
    {
    };
    ASSERT_EQ (::stat (pathOf (render).c_str(), &after), 0);
    // Without these two checks a pass could come from a new inode or a changed modification time,
    // and not from the change time.
    ASSERT_EQ (after.st_ino, before.st_ino);
    ASSERT_EQ (after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    const auto afterRewrite = engine.loadLoop (pathOf (render), 120);
    ASSERT_NE (afterRewrite, nullptr);
    EXPECT_EQ (opens->load(), 2);
    // Host and file are both at 48 kHz, so nothing is resampled, and frame 30000 lies beyond the
    // 2048 frames of the seam crossfade: the sample can be compared exactly.
    EXPECT_EQ (afterRewrite->audio.getSample (1, 30000), rewritten.getSample (1, 30000));

    const auto replacement = audio_fixtures::makeNoise (2, 60000, 6);
    const auto elsewhere = audio_fixtures::writeWav (folder.getChildFile ("new.wav"), replacement, 48000.0);
    ASSERT_TRUE (elsewhere.moveFileTo (render));

    const auto afterReplace = engine.loadLoop (pathOf (render), 120);
    ASSERT_NE (afterReplace, nullptr);
    EXPECT_EQ (opens->load(), 3);
    EXPECT_EQ (afterReplace->audio.getSample (1, 30000), replacement.getSample (1, 30000));
}
#endif

TEST_F (LoopCacheTest, AFailedOrCancelledLoadLeavesNothingCached)
{
    engine.prepare (44100.0, 512);
    const auto render = noiseRender ("render.wav", 7);
    // Raised before the load starts. The outcome begins as started, so the cancelled seen below
    // must have been written by loadLoop.
    const std::atomic<bool> stop {true};
    alc::LoadOutcome outcome = alc::LoadOutcome::started;
    EXPECT_EQ (engine.loadLoop (pathOf (render), 120, &stop, &outcome), nullptr);
    EXPECT_EQ (outcome, alc::LoadOutcome::cancelled);
    EXPECT_EQ (engine.getLoopCache().getNumLoops(), 0u);

    ASSERT_NE (engine.loadLoop (pathOf (render), 120), nullptr);
    EXPECT_EQ (opens->load(), 2);
}

TEST (LoopCache, DropsTheLeastRecentlyUsedLoopsBeyondItsBudget)
{
    const auto a = cachedLoop (1000), b = cachedLoop (1000), c = cachedLoop (1000);
    // Room for two equal loops and half of a third. Multiplying before dividing matters: 5 / 2
    // alone would be 2 in integers.
    alc::LoopCache cache (a->bytes() * 5 / 2);

    cache.insert (keyFor ("/a"), a);
    cache.insert (keyFor ("/b"), b);
    EXPECT_EQ (cache.find (keyFor ("/a")), a); // a is now the most recently used
    // The three loops together need three times a's bytes against a budget of two and a half, so
    // one must go, and b has gone unused the longest.
    cache.insert (keyFor ("/c"), c);

    EXPECT_EQ (cache.find (keyFor ("/b")), nullptr);
    EXPECT_EQ (cache.find (keyFor ("/a")), a);
    EXPECT_EQ (cache.find (keyFor ("/c")), c);
    EXPECT_EQ (cache.getBytesHeld(), a->bytes() + c->bytes());

    // Replacing a key's loop counts its bytes once.
    const auto newerC = cachedLoop (1000, 1.0f);
    cache.insert (keyFor ("/c"), newerC);
    EXPECT_EQ (cache.find (keyFor ("/c")), newerC);
    EXPECT_EQ (cache.getNumLoops(), 2u);
    EXPECT_EQ (cache.getBytesHeld(), a->bytes() + newerC->bytes());

    // A loop larger than the whole budget is not kept, and pushes nothing out.
    cache.insert (keyFor ("/huge"), cachedLoop (4000));
    EXPECT_EQ (cache.find (keyFor ("/huge")), nullptr);
    EXPECT_EQ (cache.getNumLoops(), 2u);

    // A smaller budget drops at once, least recently used first.
    cache.setBudget (a->bytes());
    // The loop under /c was replaced and found after a was last looked up, so a is the older of
    // the two and leaves first.
    EXPECT_EQ (cache.find (keyFor ("/a")), nullptr);
    EXPECT_EQ (cache.find (keyFor ("/c")), newerC);
    EXPECT_EQ (cache.getBytesHeld(), newerC->bytes());
}

TEST (LoopCache, KeysDifferInEveryPart)
{
    // Each copy below changes one part of this key, so a lookup that ignored that part would
    // return the base loop.
    const auto base = keyFor ("/a");
    auto otherStamp = base, otherRate = base, otherTempo = base, otherPath = base;
    otherStamp.stamp.changedNs += 1;
    otherRate.hostRate = 48000.0;
    otherTempo.renderBpm = 133;
    otherPath.pathBytes = "/b";

    alc::LoopCache cache;
    cache.insert (base, cachedLoop (10));
    for (const auto* other : {&otherStamp, &otherRate, &otherTempo, &otherPath})
        EXPECT_EQ (cache.find (*other), nullptr);
    EXPECT_NE (cache.find (base), nullptr);
}

TEST (LoopCache, APlayingLoopOutlivesItsEviction)
{
    // The engine's loop shares the cached samples: dropping them from the cache must leave
    // them to the loop, and the loop's end must free them.
    auto cached = cachedLoop (1000, 0.25f);
    // Watches the cached loop without owning it, so it expires when the last real owner lets go.
    const std::weak_ptr<const alc::CachedLoop> watch = cached;
    alc::LoopCache cache (cached->bytes());
    cache.insert (keyFor ("/a"), cached);

    // Moving gives up the test's own share; from here only the cache and the returned loop can
    // keep the samples alive.
    auto loop = alc::loopReferringTo (std::move (cached));
    cache.setBudget (0);
    EXPECT_EQ (cache.getNumLoops(), 0u);
    ASSERT_FALSE (watch.expired());
    EXPECT_EQ (loop->audio.getSample (1, 999), 0.25f);
    EXPECT_EQ (loop->loopLength, 1000);

    loop.reset();
    EXPECT_TRUE (watch.expired());
}
