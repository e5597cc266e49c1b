#include "AudioFixtures.h"
#include "EngineTestSupport.h"
#include "plugin/LumbraProcessor.h"
#include "support/DiagnosticLog.h"
#include "tests/TestUtilities.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <limits>

// Counts heap calls and mutex waits made by a thread while it is armed. The hooks replace the
// C library's allocator entry points for this program only, so they also see what operator
// new, JUCE's heap blocks and juce::String allocate.
namespace
{
thread_local bool armed = false;
std::atomic<int> allocations {0};
std::atomic<int> releases {0};
std::atomic<int> mutexWaits {0};

using MutexLock = int (*) (pthread_mutex_t*);
MutexLock realMutexLock = reinterpret_cast<MutexLock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

struct Armed
{
    Armed()
    {
        allocations = releases = mutexWaits = 0;
        armed = true;
    }
    ~Armed() { armed = false; }
};
} // namespace

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);

    void* malloc (size_t size)
    {
        if (armed)
            ++allocations;
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        if (armed)
            ++allocations;
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, size_t size)
    {
        if (armed)
            ++allocations;
        return __libc_realloc (pointer, size);
    }

    void free (void* pointer)
    {
        if (armed && pointer != nullptr)
            ++releases;
        __libc_free (pointer);
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        if (armed)
            ++mutexWaits;
        return realMutexLock (mutex);
    }
}

using namespace engine_testing;

TEST (RealtimeSafety, TheHooksSeeAllocationsAndLocks)
{
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    {
        const Armed check;
        juce::String text ("a string long enough to need the heap");
        text << " and more";
        pthread_mutex_lock (&mutex);
        pthread_mutex_unlock (&mutex);
    }
    EXPECT_GE (allocations.load(), 1);
    EXPECT_GE (releases.load(), 1);
    EXPECT_EQ (mutexWaits.load(), 1);
}

TEST (RealtimeSafety, ProcessNeverAllocatesFreesOrWaits)
{
    alc::PreviewEngine engine;
    engine.prepare (44100.0, 512);
    engine.setVolume (1.0f);
    alc::DiagnosticLog::getInstance().flushPending();

    ScriptedPlayHead host;
    juce::AudioBuffer<float> block (2, 512);
    int blocks = 0;
    auto run = [&] (int count, juce::AudioPlayHead* playHead, int size = 512)
    {
        for (int b = 0; b < count; ++b, ++blocks)
        {
            block.setSize (2, size, false, false, true);
            block.clear();
            const Armed check;
            engine.process (block, playHead, 120.0);
            EXPECT_EQ (allocations.load(), 0) << "block " << blocks;
            EXPECT_EQ (releases.load(), 0) << "block " << blocks;
            EXPECT_EQ (mutexWaits.load(), 0) << "block " << blocks;
        }
    };

    run (2, nullptr); // idle
    engine.installLoop (makeConstantLoop (0.5f, 5000, 2));
    run (10, nullptr, 256); // free-running, fade-in, short blocks, tempo message

    host.play (0.0);
    for (int b = 0; b < 120; ++b) // fading block, then synced with FIRST and periodic reports
    {
        host.play (b * 0.05, 120.0 + (b % 3), b * 512);
        run (1, &host);
    }

    engine.installLoop (makeConstantLoop (0.25f, 4000, 1, 48000)); // synced swap to a mono loop at another rate
    engine.setVolume (0.3f);
    for (int b = 0; b < 12; ++b) // through the end of the crossfade, which lets the old loop go
    {
        host.play (6.0 + b * 0.05);
        run (1, &host);
    }

    engine.prepare (96000.0, 512); // the host changes its rate under a synced loop
    engine.setVolume (std::numeric_limits<float>::quiet_NaN());
    for (int b = 0; b < 4; ++b)
    {
        host.play (7.0 + b * 0.01);
        run (1, &host);
    }
    engine.prepare (44100.0, 512); // and back

    host.stop (7.0);
    run (8, &host); // host stop, fade-out, stopped notice
    engine.requestStop();
    run (2, &host); // a stop asked of nothing playing

    engine.installLoop (makeConstantLoop (0.5f, 5000, 2));
    {
        const juce::SpinLock::ScopedLockType installing (alc::PreviewEngineTestAccess::bufferLock (engine));
        run (1, nullptr); // the skipped block
    }
    {
        // As the processor asks on a tempo change: on the audio thread, just after a block, so
        // it never takes the path for an idle audio thread.
        const Armed check;
        engine.requestStop();
        EXPECT_EQ (allocations.load() + releases.load() + mutexWaits.load(), 0);
        EXPECT_TRUE (engine.isPlaying()) << "the fade is the audio thread's";
    }
    run (8, nullptr);
    EXPECT_FALSE (engine.isPlaying());

    alc::DiagnosticLog::getInstance().flushPending();
}

TEST (RealtimeSafety, CachedLoopsAreNeverFreedOnTheAudioThread)
{
    // A cache that holds one loop: each new load evicts the loop that plays, whose samples the
    // engine then owns alone. Swapping it out and retiring it must leave the freeing to the
    // next installation, on the loading thread, for cached loops and re-auditions alike.
    const auto folder = testing_utilities::freshFolder ("realtime-cache");
    std::string paths[2];
    for (int i = 0; i < 2; ++i)
        paths[i] = audio_fixtures::writeWav (folder.getChildFile (juce::String (i) + ".wav"),
                                             audio_fixtures::makeNoise (2, 20000, i + 1), 44100.0)
                       .getFullPathName()
                       .toStdString();

    alc::PreviewEngine engine;
    engine.prepare (44100.0, 512);
    engine.setVolume (1.0f);
    engine.getLoopCache().setBudget (std::size_t {200} << 10);

    juce::AudioBuffer<float> block (2, 512);
    const auto run = [&] (int count, const char* state)
    {
        for (int b = 0; b < count; ++b)
        {
            block.clear();
            const Armed check;
            engine.process (block, nullptr, 120.0);
            EXPECT_EQ (allocations.load() + releases.load() + mutexWaits.load(), 0) << state << ", block " << b;
        }
    };

    std::weak_ptr<const void> firstSamples;
    for (int round = 0; round < 3; ++round)
        for (const auto& path : paths)
        {
            auto loop = engine.loadLoop (path, 120);
            ASSERT_NE (loop, nullptr);
            ASSERT_EQ (engine.getLoopCache().getNumLoops(), 1u);
            if (round == 0 && firstSamples.expired())
                firstSamples = loop->sharedSamples;
            engine.installLoop (std::move (loop));
            alc::DiagnosticLog::getInstance().flushPending();
            run (12, "through a swap crossfade from an evicted loop");
        }

    // The first loop went out of the cache long ago; the installations since freed it.
    EXPECT_TRUE (firstSamples.expired());
    alc::DiagnosticLog::getInstance().flushPending();
}

TEST (RealtimeSafety, TheProcessorsBlockNeverAllocatesFreesOrWaits)
{
    LumbraProcessor processor;
    ScriptedPlayHead host;
    processor.setPlayHead (&host);
    processor.prepareToPlay (44100.0, 512);
    processor.getEngine().installLoop (makeConstantLoop (0.5f, 5000, 2));
    alc::DiagnosticLog::getInstance().flushPending();

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    const juce::String volumeId ("volume");
    for (int b = 0; b < 40; ++b)
    {
        // Host automation arrives on the audio thread, a value that is not a number included;
        // tempo changes stop the preview and raise notices.
        host.stop (0.0, b < 20 ? 120.0 : 133.0 + (b % 2) * 12.0);
        block.clear();
        const Armed check;
        if (b % 5 == 0)
            processor.parameterChanged (volumeId, std::numeric_limits<float>::quiet_NaN());
        processor.processBlock (block, midi);
        EXPECT_EQ (allocations.load(), 0) << "block " << b;
        EXPECT_EQ (releases.load(), 0) << "block " << b;
        EXPECT_EQ (mutexWaits.load(), 0) << "block " << b;
    }
    EXPECT_FALSE (processor.getPreviewController().isPlaying());

    alc::DiagnosticLog::getInstance().flushPending();
}
