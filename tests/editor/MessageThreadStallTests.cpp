#include "editor/LumbraEditor.h"
#include "library/IndexCacheFile.h"
#include "plugin/LumbraProcessor.h"
#include "tests/TestUtilities.h"
#include "tests/editor/EditorSession.h"
#include "tests/library/LibraryFixture.h"
#include "tests/webview/XTestHost.h"
#include "webview/StandInBrowser.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
using testing_utilities::pumpUntil;
using web::StandInBrowser;

/** The longest time the message thread went without running a 1 ms timer: what the host's own
    interface would have waited for meanwhile.
*/
class StallWatch : private juce::Timer
{
public:
    StallWatch() { restart(); }
    ~StallWatch() override { stopTimer(); }

    void restart()
    {
        longestGapMs = 0.0;
        lastTickMs = juce::Time::getMillisecondCounterHiRes();
        startTimer (1);
    }

    double stop()
    {
        timerCallback();
        stopTimer();
        return longestGapMs;
    }

private:
    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        longestGapMs = std::max (longestGapMs, now - lastTickMs);
        lastTickMs = now;
    }

    double lastTickMs = 0.0;
    double longestGapMs = 0.0;
};

void report (const char* what, double gapMs)
{
    std::cout << "[ stall    ] " << what << ": longest message-thread stall " << juce::String (gapMs, 1) << " ms\n";
}

/** Far above the goal of 50 ms, so a busy machine does not fail the test; a message thread that
    scans, serialises or waits for 1,000 packs stalls for whole seconds, and many times that under
    a sanitizer, which slows every thread alike. The figures are printed, with an idle message
    thread's for comparison.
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

        // What this machine's scheduling alone gives, for reading the figures below.
        StallWatch idle;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
        report ("idle for a second", idle.stop());
    }

    static void TearDownTestSuite()
    {
        delete library;
        library = nullptr;
    }

    std::string rootBytes() const { return library->getFullPathName().toStdString(); }

    static juce::File* library;
    StandInBrowser::ScopedEnable standIn;
};

juce::File* MessageThreadStall::library = nullptr;

} // namespace

TEST_F (MessageThreadStall, OpeningAnEditorOnAThousandPacksWithoutAKeptIndex)
{
    alc::indexCacheFile (rootBytes()).deleteFile();

    StallWatch watch;
    auto processor = std::make_unique<LumbraProcessor>();
    restoreLibraryFolder (*processor, *library);
    auto editor = std::unique_ptr<LumbraEditor> (static_cast<LumbraEditor*> (processor->createEditor()));
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return StandInBrowser::findIn (*editor) != nullptr; }));
    auto& page = *StandInBrowser::findIn (*editor);
    const auto openGap = watch.stop();
    report ("editor opened (window and browser made)", openGap);
    watch.restart();

    // The page asks for the library, then for the status while the library is still on its way:
    // the status comes back first.
    std::vector<std::string> answered;
    std::optional<web::ResourceResponse> library;
    page.requestResourceLater ("/api/library.json",
                               [&] (web::ResourceResponse response)
                               {
                                   answered.push_back ("library");
                                   library = std::move (response);
                               });
    page.requestResourceLater ("/api/library-status.json",
                               [&] (web::ResourceResponse) { answered.push_back ("status"); });
    ASSERT_TRUE (pumpUntil ([&] { return library.has_value(); }, scanTimeoutMs));
    const auto gap = watch.stop();
    report ("page waiting for the library of 1,000 packs until it arrived", gap);

    EXPECT_EQ (answered, (std::vector<std::string> {"status", "library"}));
    ASSERT_EQ (library->status, 200);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (library->body.data()), library->body.size()),
               processor->shareContentProvider()->getCurrentLibrary()->json);
    EXPECT_EQ (processor->shareContentProvider()->getCurrentLibrary()->library.packs.size(), std::size_t (packCount));
    EXPECT_LT (openGap, stallBoundMs);
    EXPECT_LT (gap, stallBoundMs);

    editor.reset();
    processor.reset();
}

TEST_F (MessageThreadStall, ClosingTheEditorAndThePluginDuringTheFirstScan)
{
    alc::indexCacheFile (rootBytes()).deleteFile();

    auto processor = std::make_unique<LumbraProcessor>();
    restoreLibraryFolder (*processor, *library);
    auto editor = std::unique_ptr<LumbraEditor> (static_cast<LumbraEditor*> (processor->createEditor()));
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return StandInBrowser::findIn (*editor) != nullptr; }));

    // A request waits for the index; the producer closes the window while the scan runs.
    bool answered = false;
    StandInBrowser::findIn (*editor)->requestResourceLater ("/api/library.json",
                                                            [&] (web::ResourceResponse) { answered = true; });
    ASSERT_TRUE (pumpUntil ([&] { return processor->shareContentProvider()->getLibraryStatus().packsFound > 0; },
                            scanTimeoutMs));
    ASSERT_EQ (processor->shareContentProvider()->getCurrentLibrary(), nullptr) << "the scan is still running";

    StallWatch watch;
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    const auto closeGap = watch.stop();
    report ("editor closed during the first scan", closeGap);
    EXPECT_FALSE (answered) << "no answer reaches a page that is gone";

    // The host then unloads the plug-in, the scan still running.
    watch.restart();
    processor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    const auto unloadGap = watch.stop();
    report ("plug-in unloaded during the first scan", unloadGap);

    EXPECT_LT (closeGap, stallBoundMs);
    EXPECT_LT (unloadGap, stallBoundMs);
    EXPECT_FALSE (alc::indexCacheFile (rootBytes()).exists()) << "a stopped scan is not kept";
}
