#include "tests/TestUtilities.h"
#include "tests/editor/MessageThreadStall.h"
#include "tests/library/LibraryFixture.h"
#include "tests/webview/XTestHost.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
using namespace message_thread_stall;

void report (const char* what, double gapMs)
{
    std::cout << "[ stall    ] " << what << ": longest message-thread stall " << juce::String (gapMs, 1) << " ms\n";
}

/** Far above the goal of 50 ms, so a busy machine does not fail the test; a message thread that
    scans, serialises or waits for 1,000 packs stalls for whole seconds, and many times that under
    a sanitizer, which slows every thread alike. The figures are printed, with an idle message
    thread's for comparison; bench_message_thread_stall reports them over several runs.
*/
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr double stallBoundMs = 5000.0;
#else
constexpr double stallBoundMs = 1000.0;
#endif

constexpr int packCount = 1000;
constexpr int scanTimeoutMs = 240000;

struct MessageThreadStall : ::testing::Test
{
    static void SetUpTestSuite()
    {
        ASSERT_TRUE (x_test_host::prepare()) << "needs an X display (run-with-xvfb.sh)";
        library = new juce::File (testing_utilities::freshFolder ("thousand packs"));
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto entries = library_fixture::writeBigLibrary (*library, packCount);
        std::cout << "[ stall    ] wrote " << packCount << " packs (" << entries << " entries) in "
                  << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - started) << " ms\n";
        report ("idle for a second", idleStallMs (1000));
    }

    static void TearDownTestSuite()
    {
        delete library;
        library = nullptr;
    }

    static juce::File* library;
};

juce::File* MessageThreadStall::library = nullptr;

} // namespace

TEST_F (MessageThreadStall, OpeningAnEditorOnAThousandPacksWithoutAKeptIndex)
{
    const auto opening = openEditorWithoutKeptIndex (*library, scanTimeoutMs);
    report ("editor opened (window and browser made)", opening.openStallMs);
    report ("page waiting for the library of 1,000 packs until it arrived", opening.waitingStallMs);

    ASSERT_TRUE (opening.libraryArrived);
    // The status comes back first, while the library is still on its way.
    EXPECT_EQ (opening.answerOrder, (std::vector<std::string> {"status", "library"}));
    ASSERT_EQ (opening.libraryStatus, 200);
    EXPECT_TRUE (opening.libraryIsTheIndex);
    EXPECT_EQ (opening.packsIndexed, std::size_t (packCount));
    EXPECT_LT (opening.openStallMs, stallBoundMs);
    EXPECT_LT (opening.waitingStallMs, stallBoundMs);
}

TEST_F (MessageThreadStall, ClosingTheEditorAndThePluginDuringTheFirstScan)
{
    const auto closing = closeEditorDuringFirstScan (*library, scanTimeoutMs);
    ASSERT_TRUE (closing.scanWasRunning) << "the scan is still running";
    report ("editor closed during the first scan", closing.closeStallMs);
    report ("plug-in unloaded during the first scan", closing.unloadStallMs);

    EXPECT_FALSE (closing.answeredAfterClose) << "no answer reaches a page that is gone";
    EXPECT_LT (closing.closeStallMs, stallBoundMs);
    EXPECT_LT (closing.unloadStallMs, stallBoundMs);
    EXPECT_FALSE (closing.indexKept) << "a stopped scan is not kept";
}
