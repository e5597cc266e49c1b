// How long the host's message thread stalls while an editor opens on a big library without a
// kept index and while it closes (and the plug-in unloads) during the first scan, on the browser
// stand-in: the stall test's runs, repeated. Runs under X (run-with-xvfb.sh).

#include "tests/TestUtilities.h"
#include "tests/editor/MessageThreadStall.h"
#include "tests/library/LibraryFixture.h"
#include "tests/webview/XTestHost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace message_thread_stall;

// Four minutes, handed to both the opening and the closing helper in each run.
constexpr int scanTimeoutMs = 240000;

// Takes its values by copy, so sorting leaves the caller's list in run order for the report to
// print. An even count gives the upper of the two middle values: for four values, index 2. An
// empty list gives 0.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// A name given as the last argument has no value after it and yields the fallback. Text that atoi
// reads as 0 is raised to 1, so "--runs abc" means one run, not the fallback of 3.
int argumentAfter (int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp (argv[i], name) == 0)
            return std::max (1, std::atoi (argv[i + 1]));
    return fallback;
}

// Returns the process's exit code. The table is printed only once all runs are through, so an
// early return leaves no partial figures.
int run (int runs, int packs)
{
    if (! x_test_host::prepare())
    {
        std::fprintf (stderr, "needs an X display: run it with tests/webview/run-with-xvfb.sh\n");
        return 1;
    }

    const auto library = testing_utilities::freshFolder ("stall library");
    const auto entries = library_fixture::writeBigLibrary (library, packs);
    std::printf ("library of %d packs: %zu files and folders\n", packs, entries);

    // Figure name -> one value per run, printed in this order.
    const std::vector<std::string> names {"idle message thread for 1 s", "editor opened (window and browser made)",
                                          "page waiting for the whole library until it arrived",
                                          "editor closed during the first scan",
                                          "plug-in unloaded during the first scan"};
    // The map sorts its keys alphabetically, so the report walks names instead to keep the order
    // above. The indices used in the loop below must follow that list.
    std::map<std::string, std::vector<double>> figures;
    std::vector<double> arrivals;

    for (int r = 0; r < runs; ++r)
    {
        figures[names[0]].push_back (idleStallMs (1000));

        const auto opening = openEditorWithoutKeptIndex (library, scanTimeoutMs);
        // A library that is late, refused or not the index would make the waiting figure
        // meaningless, so the whole benchmark ends here.
        if (! opening.libraryArrived || opening.libraryStatus != 200 || ! opening.libraryIsTheIndex)
        {
            std::fprintf (stderr, "run %d: the library did not arrive whole\n", r + 1);
            return 1;
        }
        figures[names[1]].push_back (opening.openStallMs);
        figures[names[2]].push_back (opening.waitingStallMs);
        arrivals.push_back (opening.libraryArrivedMs);

        const auto closing = closeEditorDuringFirstScan (library, scanTimeoutMs);
        // This only warns: the run's closing and unloading figures still enter the medians.
        if (! closing.scanWasRunning)
            std::fprintf (stderr, "run %d: the scan ended before the editor closed\n", r + 1);
        figures[names[3]].push_back (closing.closeStallMs);
        figures[names[4]].push_back (closing.unloadStallMs);
    }

    std::printf ("longest message-thread stall, ms (median of %d; each run)\n", runs);
    for (const auto& name : names)
    {
        std::string each;
        // Adding 0.5 before the cast rounds to the nearest millisecond: 12.6 becomes 13.
        for (auto value : figures[name])
            each += " " + std::to_string (static_cast<int> (value + 0.5));
        std::printf ("  %-55s %7.1f  (%s )\n", name.c_str(), median (figures[name]), each.c_str());
    }
    std::printf ("  %-55s %7.1f  (scan, index and answer; not a stall)\n", "whole library answered after, ms",
                 median (arrivals));
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const auto home = testing_utilities::isolateHome();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = run (argumentAfter (argc, argv, "--runs", 3), argumentAfter (argc, argv, "--packs", 1000));
    }
    juce::File (home).deleteRecursively();
    return result;
}
