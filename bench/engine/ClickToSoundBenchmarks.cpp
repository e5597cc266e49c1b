#include "BenchRenders.h"
#include "editor/PreviewRequests.h"
#include "plugin/LumbraProcessor.h"
#include "support/PathText.h"
#include "tests/library/LibraryFixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

// From the page's "playElement" reaching the editor's handler to the first block of the
// processor's output that sounds: the same handler the editor calls, the controller's load
// thread, the engine, and processBlock called by a thread that plays 512-frame blocks at
// 44.1 kHz in real time, as a host's audio thread does. Each figure is in wall time; a block
// lasts 11.6 ms, which bounds how finely a start can be seen.
namespace
{
using Clock = std::chrono::steady_clock;

constexpr double hostRate = 44100.0;
constexpr int hostBlock = 512;
constexpr auto blockPeriod = std::chrono::duration<double> (hostBlock / hostRate);
constexpr int elementCount = 100;

double msBetween (Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli> (to - from).count();
}

/** Calls processBlock as a host's audio thread does, once per block period, and watches the
    output: when it first sounds after arm(), and how long the longest block took.
*/
class HostAudioThread
{
public:
    explicit HostAudioThread (LumbraProcessor& processorToPlay)
        : processor (processorToPlay)
    {
        thread = std::thread ([this] { run(); });
    }

    ~HostAudioThread()
    {
        quit = true;
        thread.join();
    }

    /** Watches for the next block that sounds; what it plays now must be silence. */
    Clock::time_point arm()
    {
        armed = true;
        return Clock::now();
    }

    /** Whether the output sounded since arm(), and when. */
    std::optional<Clock::time_point> sounded() const
    {
        if (armed.load())
            return std::nullopt;
        return Clock::time_point (Clock::duration (soundAt.load()));
    }

    /** The longest block since the last call, in milliseconds of wall time (which includes
        any time the thread was preempted) and of the thread's own CPU time.
    */
    std::pair<double, double> takeWorstBlockMs()
    {
        return {worstBlockNs.exchange (0) / 1.0e6, worstBlockCpuNs.exchange (0) / 1.0e6};
    }

    /** Whether the thread plays at a real-time priority, as a host's audio thread does. */
    bool isRealtime() const { return realtime.load(); }

private:
    static std::int64_t threadCpuNs()
    {
        timespec now {};
        ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (std::int64_t) now.tv_sec * 1000000000 + now.tv_nsec;
    }

    void run()
    {
        // Hosts run their audio thread at a real-time priority; without the right to, the
        // figures include preemption by whatever else the machine runs.
        sched_param priority {};
        priority.sched_priority = 70;
        realtime = ::pthread_setschedparam (::pthread_self(), SCHED_FIFO, &priority) == 0;

        juce::AudioBuffer<float> block (2, hostBlock);
        juce::MidiBuffer midi;
        auto next = Clock::now();

        while (! quit.load())
        {
            next += std::chrono::duration_cast<Clock::duration> (blockPeriod);
            block.clear();
            const auto start = Clock::now();
            const auto startCpu = threadCpuNs();
            processor.processBlock (block, midi);
            const auto costCpu = threadCpuNs() - startCpu;
            const auto end = Clock::now();

            const auto cost = std::chrono::duration_cast<std::chrono::nanoseconds> (end - start).count();
            if (cost > worstBlockNs.load())
                worstBlockNs = cost;
            if (costCpu > worstBlockCpuNs.load())
                worstBlockCpuNs = costCpu;

            if (armed.load() && block.getMagnitude (0, hostBlock) > 0.0f)
            {
                soundAt = end.time_since_epoch().count();
                armed = false;
            }

            std::this_thread::sleep_until (next);
        }
    }

    LumbraProcessor& processor;
    std::atomic<bool> quit {false};
    std::atomic<bool> armed {false};
    std::atomic<Clock::rep> soundAt {0};
    std::atomic<std::int64_t> worstBlockNs {0};
    std::atomic<std::int64_t> worstBlockCpuNs {0};
    std::atomic<bool> realtime {false};
    std::thread thread;
};

/** A processor with a library of elementCount elements, each with a 120 BPM render: element 0
    plays the tone, every other one the groove (hard links, so each is a file of its own name
    and a loop of its own while the disk holds one copy).
*/
class Session
{
public:
    Session()
    {
        library_fixture::writeBigLibrary (folder, 1, library_fixture::PackShape {elementCount, 0, {120}});
        processor.setLibraryFolder (folder.getFullPathName().toStdString());

        const auto library = processor.getContentProvider().getLibrary();
        const auto& pack = library->library.packs.at (0);
        for (const auto& element : pack.elements)
        {
            const auto& path = element.renders.at (120);
            std::filesystem::remove (path);
            std::filesystem::create_hard_link (
                bench_renders::renderFile (renderTexts.size() != 0).getFullPathName().toStdString(), path);
            renderTexts.push_back (juce::String::fromUTF8 (alc::pathText (path).c_str()));
        }

        processor.prepareToPlay (hostRate, hostBlock);
        host = std::make_unique<HostAudioThread> (processor);
    }

    ~Session()
    {
        processor.getPreviewController().cancelJobs (5000);
        host.reset();
        folder.deleteRecursively();
    }

    alc::PreviewController& controller() { return processor.getPreviewController(); }
    alc::LoopCache& cache() { return processor.getEngine().getLoopCache(); }

    /** What the page sends for element index. */
    juce::var playPayload (int index) const
    {
        auto renders = std::make_unique<juce::DynamicObject>();
        renders->setProperty ("120", renderTexts.at ((size_t) index));
        auto payload = std::make_unique<juce::DynamicObject>();
        payload->setProperty ("renders", juce::var (renders.release()));
        return juce::var (payload.release());
    }

    juce::var prefetchPayload (std::initializer_list<int> indices) const
    {
        juce::Array<juce::var> elements;
        for (auto index : indices)
            if (index >= 0 && index < elementCount)
                elements.add (playPayload (index));
        auto payload = std::make_unique<juce::DynamicObject>();
        payload->setProperty ("elements", elements);
        return juce::var (payload.release());
    }

    /** Stops the preview and waits until the output is silent, so the next start shows. */
    bool silence()
    {
        controller().stop();
        for (int i = 0; i < 2000 && controller().isPlaying(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        std::this_thread::sleep_for (std::chrono::duration_cast<Clock::duration> (2 * blockPeriod));
        return ! controller().isPlaying();
    }

    /** How long a click took: to the loop's installation in the engine, and to the first block
        that sounds.
    */
    struct Start
    {
        double installedMs = 0.0;
        double soundedMs = 0.0;
    };

    /** Plays element index as a click does, optionally telling the plug-in what the page
        then asks to prepare (the element and its neighbours); nothing when it never sounds.
    */
    std::optional<Start> play (int index, bool withNeighbours = false)
    {
        const auto provider = processor.shareContentProvider();
        const auto asked = host->arm();
        alc::page::requestPreview (controller(), playPayload (index), provider);
        if (withNeighbours)
            alc::page::requestPrefetch (controller(), prefetchPayload ({index, index + 1, index - 1}), *provider);

        std::optional<Clock::time_point> installed;
        const auto deadline = asked + std::chrono::seconds (10);
        while (Clock::now() < deadline)
        {
            if (! installed.has_value() && controller().isPlaying())
                installed = Clock::now();
            if (const auto sounded = host->sounded())
                return Start {msBetween (asked, installed.value_or (*sounded)), msBetween (asked, *sounded)};
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
        return std::nullopt;
    }

    HostAudioThread& audioThread() { return *host; }

private:
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("vorla-bench-click", "", false);
    LumbraProcessor processor;
    std::vector<juce::String> renderTexts;
    std::unique_ptr<HostAudioThread> host;
};

/** Runs state's iterations, each a click timed to its first block that sounds; the mean is
    the manual time. Counters: the slowest ("max_ms") and the mean time to the loop's
    installation ("installed_ms"), the rest being the wait for the audio thread's next block.
*/
template <typename Step> void timeSteps (benchmark::State& state, Step&& step)
{
    double slowest = 0.0, installed = 0.0;
    for (auto _ : state)
    {
        const auto start = step();
        if (! start.has_value())
        {
            state.SkipWithError ("the preview never sounded");
            return;
        }
        slowest = std::max (slowest, start->soundedMs);
        installed += start->installedMs;
        state.SetIterationTime (start->soundedMs / 1000.0);
    }
    state.counters["max_ms"] = slowest;
    state.counters["installed_ms"] = benchmark::Counter (installed, benchmark::Counter::kAvgIterations);
}

/** A cold click: nothing cached (argument 0: the tone, 1: the groove). */
void clickToSound (benchmark::State& state)
{
    Session session;
    session.cache().setBudget (0);
    const auto element = (int) state.range (0);

    timeSteps (state,
               [&]() -> std::optional<Session::Start>
               {
                   if (! session.silence())
                       return std::nullopt;
                   return session.play (element);
               });
}

/** The same element clicked again: its loop is in the cache. */
void reAudition (benchmark::State& state)
{
    Session session;
    session.play (1);

    timeSteps (state,
               [&]() -> std::optional<Session::Start>
               {
                   if (! session.silence())
                       return std::nullopt;
                   return session.play (1);
               });
}

/** Down-arrow auditions: each element plays with what the page then asks to prepare, then the
    producer listens for 500 ms before moving on. The preview is stopped before each move only
    so that the next start can be seen in the output. Counters: the share of moves whose loop
    was installed within one block ("ahead_pct": prepared ahead), and the audio thread's longest
    block while the prefetches ran, in wall time, as a share of the block's duration, and in
    the thread's CPU time.
*/
void arrowKeys (benchmark::State& state)
{
    Session session;
    int element = 1;
    session.play (element, true);
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    session.audioThread().takeWorstBlockMs();
    int ahead = 0;

    timeSteps (state,
               [&]() -> std::optional<Session::Start>
               {
                   if (! session.silence())
                       return std::nullopt;
                   element = element + 1 < elementCount ? element + 1 : 1;
                   const auto start = session.play (element, true);
                   if (start.has_value() && start->installedMs < blockPeriod.count() * 1000.0)
                       ++ahead;
                   std::this_thread::sleep_for (std::chrono::milliseconds (500));
                   return start;
               });

    const auto [worstWall, worstCpu] = session.audioThread().takeWorstBlockMs();
    state.counters["ahead_pct"] = 100.0 * ahead / (double) state.iterations();
    state.counters["worst_block_ms"] = worstWall;
    state.counters["worst_block_pct"] = worstWall / (blockPeriod.count() * 1000.0) * 100.0;
    state.counters["worst_block_cpu_ms"] = worstCpu;
    state.counters["realtime_thread"] = session.audioThread().isRealtime() ? 1.0 : 0.0;
}

double residentMegabytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double) resident * (double) ::sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

/** Auditions all elements once with the default budget; counters: resident memory before and
    after, and what the cache holds. Timed per element as a click from cold.
*/
void hundredElements (benchmark::State& state)
{
    Session session;
    const auto before = residentMegabytes();

    for (auto _ : state)
    {
        double total = 0.0;
        for (int element = 0; element < elementCount; ++element)
        {
            session.silence();
            const auto start = session.play (element);
            if (! start.has_value())
            {
                state.SkipWithError ("the preview never sounded");
                return;
            }
            total += start->soundedMs;
        }
        state.SetIterationTime (total / 1000.0 / elementCount);
    }

    state.counters["rss_before_MB"] = before;
    state.counters["rss_after_MB"] = residentMegabytes();
    state.counters["cache_MB"] = (double) session.cache().getBytesHeld() / (1024.0 * 1024.0);
    state.counters["cached_loops"] = (double) session.cache().getNumLoops();
}
} // namespace

BENCHMARK (clickToSound)->Arg (0)->Arg (1)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (15);
BENCHMARK (reAudition)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (15);
BENCHMARK (arrowKeys)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (hundredElements)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (1);
