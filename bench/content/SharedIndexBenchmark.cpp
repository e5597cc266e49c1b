// Plug-in instances on one library folder, as a producer with the plug-in on several tracks has
// them: the heap they hold once every one shows the library, and how long that takes.

#include "content/LocalContentProvider.h"
#include "library/IndexCacheFile.h"
#include "tests/TestUtilities.h"
#include "tests/library/LibraryFixture.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <malloc.h>

namespace
{
constexpr int packCount = 1000;

std::string libraryRoot()
{
    static const auto root = []
    {
        const auto folder = testing_utilities::freshFolder ("library");
        library_fixture::writeBigLibrary (folder, packCount);
        return folder.getFullPathName().toStdString();
    }();
    return root;
}

std::size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd; // large blocks live in their own mappings
}

bool everyOneReady (const std::vector<std::unique_ptr<alc::LocalContentProvider>>& providers)
{
    return std::all_of (providers.begin(), providers.end(),
                        [] (const auto& provider)
                        { return provider->getLibraryStatus().state == alc::LibraryStatus::State::ready; });
}

/** Lets indexers let go of end and give their memory back before the next round measures. */
void settle (std::size_t heapBefore)
{
    for (int waited = 0; waited < 10000 && heapInUse() > heapBefore + (1u << 20); waited += 20)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
}

void providersOnOneFolder (benchmark::State& state)
{
    const auto instances = static_cast<int> (state.range (0));
    const auto root = libraryRoot();
    std::vector<double> heapBytes, readySeconds;

    for (auto _ : state)
    {
        // Each round is a first open: no index kept from an earlier one.
        alc::indexCacheFile (root).deleteFile();
        const auto heapBefore = heapInUse();
        const auto start = std::chrono::steady_clock::now();
        {
            std::vector<std::unique_ptr<alc::LocalContentProvider>> providers;
            for (int i = 0; i < instances; ++i)
                providers.push_back (std::make_unique<alc::LocalContentProvider> (root));
            for (auto& provider : providers)
                provider->startIndexing();
            while (! everyOneReady (providers))
                std::this_thread::sleep_for (std::chrono::milliseconds (5));

            readySeconds.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());

            // What the providers hold, not what the indexer's work after publishing (the scan's
            // last temporaries, the cache file's text) holds for a moment: the least over a second.
            auto held = heapInUse();
            for (int sample = 0; sample < 100; ++sample)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
                held = std::min (held, heapInUse());
            }
            heapBytes.push_back (static_cast<double> (held - heapBefore));
        }
        settle (heapBefore);
    }

    const auto median = [] (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    };
    const auto heap = median (heapBytes);
    state.counters["heap_MB"] = heap / 1.0e6;
    state.counters["heap_MB_per_instance"] = heap / 1.0e6 / instances;
    state.counters["all_ready_ms"] = median (readySeconds) * 1000.0;
}
} // namespace

BENCHMARK (providersOnOneFolder)->Arg (1)->Arg (8)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();

int main (int argc, char** argv)
{
    const auto home = testing_utilities::isolateHome();
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    juce::File (juce::String::fromUTF8 (home.c_str())).deleteRecursively();
    return 0;
}
