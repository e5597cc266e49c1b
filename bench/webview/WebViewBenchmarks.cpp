// The web view against its floor, measured in the same run: the time from creating the
// component to the page's load event beside a minimal GTK WebKit window loading the same page,
// and a 5 MB body fetched by the page through the resource provider beside the same body
// served to the same page straight from disk (and beside reading the file in C++).

#include "tests/webview/WebViewTestPages.h"
#include "tests/webview/XTestHost.h"

#include "webview/WebBrowserComponent.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <map>

namespace
{

using Clock = std::chrono::steady_clock;
using namespace webview_test_pages;

constexpr size_t bodyBytes = 5 * 1024 * 1024;
// Timed fetches per body benchmark iteration; one more is made first, 6 in all, and left out of
// the mean.
constexpr int fetchesPerRun = 5;

// Mean seconds by name, shared by the benchmarks: recordMean fills an entry when one ends, and
// addRatio reads entries left by those that ran earlier in this process.
std::map<std::string, double> meanSeconds;

// The lambda runs once, on the first call, and writes the page and the body under the temp
// directory; later calls return the same folder without touching the files.
juce::File fixtureFolder()
{
    static const auto folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vorla-webview-bench");
        f.createDirectory();
        f.getChildFile ("page.html").replaceWithText (benchmarkPage());
        const auto body = binaryBody (bodyBytes);
        f.getChildFile ("body.bin").replaceWithData (body.data(), body.size());
        return f;
    }();
    return folder;
}

juce::File sibling (const char* name)
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (name);
}

// Runs the message loop in 1 ms slices and tests done between them, so queued messages are
// delivered while it waits. It returns the same way on success and on timeout, so a caller has to
// check its condition again.
void pumpUntil (const std::function<bool()>& done, int timeoutMs = 60000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! done() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

void recordMean (benchmark::State& state, const std::string& name, double totalSeconds, int count)
{
    meanSeconds[name] = totalSeconds / count;
    state.counters["mean_ms"] = meanSeconds[name] * 1000.0;
}

// Above 1 means ours is slower: 0.012 s against 0.010 s gives 1.2. Without a recorded floor, as
// when a filter leaves that benchmark out, or with a floor of zero, no counter is added. Call it
// after recordMean has stored ours.
void addRatio (benchmark::State& state, const std::string& counter, const std::string& ours, const std::string& floor)
{
    if (meanSeconds.count (floor) && meanSeconds[floor] > 0)
        state.counters[counter] = meanSeconds[ours] / meanSeconds[floor];
}

/** Runs the minimal window; returns the seconds to its "loaded" line and the page's fetch times. */
std::pair<double, std::vector<double>> runFloor (int fetches)
{
    const auto started = Clock::now();
    juce::ChildProcess floor;
    if (! floor.start (juce::StringArray {sibling ("vorla-webview-floor").getFullPathName(),
                                          fixtureFolder().getChildFile ("page.html").getFullPathName(),
                                          fixtureFolder().getChildFile ("body.bin").getFullPathName(),
                                          juce::String (fetches)},
                       juce::ChildProcess::wantStdOut))
        return {};

    double loadSeconds = 0;
    std::vector<double> fetchSeconds;
    // A read can end in the middle of a line; the unfinished end waits here for the next read.
    juce::String pending;
    char buffer[4096];
    while (floor.isRunning() || pending.isNotEmpty())
    {
        const auto read = floor.readProcessOutput (buffer, sizeof (buffer));
        // Ends the loop on an unfinished last line once the process has exited, which would
        // otherwise keep pending non-empty for good.
        if (read <= 0 && ! floor.isRunning())
            break;
        pending += juce::String (buffer, static_cast<size_t> (std::max (0, read)));

        while (pending.containsChar ('\n'))
        {
            const auto line = pending.upToFirstOccurrenceOf ("\n", false, false);
            pending = pending.fromFirstOccurrenceOf ("\n", false, false);
            // Timed when the line is read here, not when it was printed. A line "fetched 5242880
            // 12.500" splits at the spaces, and its token 2 gives 12.5 ms, stored as 0.0125 s.
            if (line == "loaded")
                loadSeconds = std::chrono::duration<double> (Clock::now() - started).count();
            else if (line.startsWith ("fetched"))
                fetchSeconds.push_back (juce::StringArray::fromTokens (line, " ", "")[2].getDoubleValue() / 1000.0);
        }
    }
    floor.waitForProcessToFinish (5000);
    return {loadSeconds, fetchSeconds};
}

// Has the same 410 by 700 size as the minimal window, so the page is laid out for the same area in
// both.
struct HostWindow : juce::Component
{
    HostWindow()
    {
        setBounds (0, 0, 410, 700);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }
    ~HostWindow() override { removeFromDesktop(); }
};

/** Our component in a window, serving the benchmark page and the body (read from disk on each
    request, as the plug-in's audio route does).
*/
struct ComponentRun
{
    // The callbacks capture this, so a run must stay where it was built. Loading starts on the
    // last line, when the browser already has its listeners, its provider, a parent on the desktop
    // and its bounds.
    ComponentRun()
    {
        const auto folder = fixtureFolder();
        browser = std::make_unique<web::WebBrowserComponent> (
            web::WebBrowserComponent::Options()
                .withBackend (web::WebBrowserComponent::Backend::webview2)
                .withNativeIntegrationEnabled()
                .withKeepPageLoadedWhenBrowserIsHidden()
                .withEventListener ("loaded", [this] (const juce::var&) { loaded = true; })
                .withEventListener ("fetched",
                                    [this] (const juce::var& p)
                                    {
                                        fetchSeconds.push_back (static_cast<double> (p["ms"]) / 1000.0);
                                        fetchedBytes = static_cast<juce::int64> (p["size"]);
                                    })
                .withResourceProvider (
                    [folder] (const juce::String& path) -> std::optional<web::Resource>
                    {
                        // The root maps to the page, and other paths lose their leading slash:
                        // "/body.bin" reads body.bin in the folder.
                        const auto file = folder.getChildFile (path == "/" ? "page.html" : path.substring (1));
                        juce::MemoryBlock block;
                        if (! file.loadFileAsData (block))
                            return std::nullopt;
                        const auto* bytes = static_cast<const std::byte*> (block.getData());
                        return web::Resource {{bytes, bytes + block.getSize()},
                                              path == "/" ? "text/html" : "application/octet-stream"};
                    }));
        window.addAndMakeVisible (*browser);
        browser->setBounds (window.getLocalBounds());
        browser->goToURL (web::WebBrowserComponent::getResourceProviderRoot());
    }

    // Declared before browser, so it is destroyed after it and the browser does not outlive its
    // parent component.
    HostWindow window;
    std::unique_ptr<web::WebBrowserComponent> browser;
    bool loaded = false;
    std::vector<double> fetchSeconds;
    juce::int64 fetchedBytes = 0;
};

// Asks for 0 fetches, so the window quits right after "loaded". Only the seconds up to that line
// go into the manual time; process shutdown stays out.
void BM_PageLoad_MinimalWebKitWindow (benchmark::State& state)
{
    double total = 0;
    int count = 0;
    for (auto _ : state)
    {
        const auto seconds = runFloor (0).first;
        state.SetIterationTime (seconds);
        total += seconds;
        ++count;
    }
    recordMean (state, "load.floor", total, count);
}

void BM_PageLoad_WebBrowserComponent (benchmark::State& state)
{
    double total = 0;
    int count = 0;
    for (auto _ : state)
    {
        // The clock covers building the window and the browser as well as the load; it is read
        // before run is destroyed, so teardown stays out.
        const auto started = Clock::now();
        ComponentRun run;
        pumpUntil ([&] { return run.loaded; });
        const auto seconds = std::chrono::duration<double> (Clock::now() - started).count();
        if (! run.loaded)
            state.SkipWithError ("the page never loaded");
        state.SetIterationTime (seconds);
        total += seconds;
        ++count;
    }
    recordMean (state, "load.ours", total, count);
    addRatio (state, "ratio_to_minimal_window", "load.ours", "load.floor");
}

void BM_Body5MB_ReadFromDisk (benchmark::State& state)
{
    const auto file = fixtureFolder().getChildFile ("body.bin");
    double total = 0;
    int count = 0;
    for (auto _ : state)
    {
        const auto started = Clock::now();
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        benchmark::DoNotOptimize (block.getData());
        const auto seconds = std::chrono::duration<double> (Clock::now() - started).count();
        state.SetIterationTime (seconds);
        total += seconds;
        ++count;
    }
    recordMean (state, "body.disk", total, count);
}

void BM_Body5MB_MinimalWebKitWindow (benchmark::State& state)
{
    double total = 0;
    int count = 0;
    for (auto _ : state)
    {
        // The first fetch warms the caches on both sides; the rest are timed.
        const auto fetches = runFloor (fetchesPerRun + 1).second;
        // Sums from index 1, so of six fetches five count: 0.060 s in all reports 0.012 s for the
        // iteration. total and count run over fetches, not iterations, so two full iterations give
        // a mean over 10.
        double iterationTotal = 0;
        for (size_t i = 1; i < fetches.size(); ++i)
            iterationTotal += fetches[i];
        if (fetches.size() < 2)
            state.SkipWithError ("the minimal window fetched nothing");
        total += iterationTotal;
        count += static_cast<int> (fetches.size()) - 1;
        state.SetIterationTime (fetches.size() > 1 ? iterationTotal / static_cast<double> (fetches.size() - 1) : 0);
    }
    // Keeps the divisor at 1 or more; with no timed fetch the mean is then 0, for which addRatio
    // adds no ratio.
    recordMean (state, "body.floor", total, std::max (1, count));
}

void BM_Body5MB_WebBrowserComponent (benchmark::State& state)
{
    double total = 0;
    int count = 0;
    for (auto _ : state)
    {
        ComponentRun run;
        pumpUntil ([&] { return run.loaded; });
        // Makes 6 fetches because of the <=, the first again a warm-up. They go one at a time: the
        // next request is sent once fetchSeconds has grown, or after pumpUntil's 60 s limit.
        for (int i = 0; i <= fetchesPerRun; ++i)
        {
            const auto before = run.fetchSeconds.size();
            // Reference-counted: the var made from it takes hold of it, so nothing here deletes
            // it.
            auto* request = new juce::DynamicObject();
            request->setProperty ("path", "/body.bin");
            run.browser->emitEventIfBrowserIsVisible ("fetchBody", juce::var (request));
            pumpUntil ([&] { return run.fetchSeconds.size() > before; });
        }
        if (run.fetchedBytes != static_cast<juce::int64> (bodyBytes))
            state.SkipWithError ("the body did not arrive whole");

        double iterationTotal = 0;
        for (size_t i = 1; i < run.fetchSeconds.size(); ++i)
            iterationTotal += run.fetchSeconds[i];
        total += iterationTotal;
        count += static_cast<int> (run.fetchSeconds.size()) - 1;
        state.SetIterationTime (
            run.fetchSeconds.size() > 1 ? iterationTotal / static_cast<double> (run.fetchSeconds.size() - 1) : 0);
    }
    recordMean (state, "body.ours", total, std::max (1, count));
    addRatio (state, "ratio_to_minimal_window", "body.ours", "body.floor");
    addRatio (state, "ratio_to_disk_read", "body.ours", "body.disk");
}

// Benchmarks run in the order they are registered, so the floors and the disk read must stay above
// the component benchmarks that divide by them. With manual time, the value given to
// SetIterationTime is what gets reported.
BENCHMARK (BM_PageLoad_MinimalWebKitWindow)->Iterations (5)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PageLoad_WebBrowserComponent)->Iterations (5)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Body5MB_ReadFromDisk)->Iterations (20)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Body5MB_MinimalWebKitWindow)->Iterations (2)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Body5MB_WebBrowserComponent)->Iterations (2)->UseManualTime()->Unit (benchmark::kMillisecond);

} // namespace

int main (int argc, char** argv)
{
    if (! x_test_host::prepare())
    {
        std::fprintf (stderr, "needs an X display: run through tests/webview/run-with-xvfb.sh\n");
        return 1;
    }

    // Lives until main returns, since the benchmarks need the message manager it sets up for their
    // windows and for pumpUntil.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
