// Watching a library folder: bursts reported once, folders that appear watched, folders that
// leave forgotten, a missing library folder found when it appears.

#include "platform/FolderWatcher.h"
#include "tests/TestUtilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#if ! defined(_WIN32)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace
{
using namespace std::chrono_literals;

bool waitFor (const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (! done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (10ms);
    }
    return true;
}

/** A watcher over root that counts its reports. */
struct CountingWatcher
{
    explicit CountingWatcher (const juce::File& root)
        : watcher (root.getFullPathName().toStdString(), [this] { ++reports; })
    {
    }

    /** Waits for one more report than before; true when it came. */
    bool reportFollows (const std::function<void()>& change)
    {
        const auto before = reports.load();
        change();
        return waitFor ([&] { return reports.load() > before; });
    }

    /** True when no report comes for well over a quiet period. */
    bool staysQuiet()
    {
        const auto before = reports.load();
        std::this_thread::sleep_for (1000ms);
        return reports.load() == before;
    }

    std::atomic<int> reports {0};
    alc::platform::FolderWatcher watcher;
};

/** Root/Pack_Am_120_1_0/Pack_Am_120_1_0_alc/Bass Project, and a second pack with renders. */
juce::File smallLibrary (const juce::String& name)
{
    const auto root = testing_utilities::freshFolder (name);
    root.getChildFile ("Pack_Am_120_1_0/Pack_Am_120_1_0_alc/Bass Project").createDirectory();
    root.getChildFile ("Other_Fm_128_1_0/Other_Fm_128_1_0_Render").createDirectory();
    return root;
}

/** Waits for the report that ends the watcher's first walk through the folders. */
void waitUntilWatching (CountingWatcher& counting)
{
    ASSERT_TRUE (waitFor ([&] { return counting.reports.load() == 1; }));
    ASSERT_TRUE (counting.staysQuiet());
}

TEST (FolderWatcher, BurstOfChangesAtEveryLevelIsReportedOnce)
{
    const auto root = smallLibrary ("watch-burst");
    CountingWatcher counting (root);
    waitUntilWatching (counting);
    const auto before = counting.reports.load();

    const juce::File folders[] = {
        root,
        root.getChildFile ("Pack_Am_120_1_0"),
        root.getChildFile ("Pack_Am_120_1_0/Pack_Am_120_1_0_alc"),
        root.getChildFile ("Pack_Am_120_1_0/Pack_Am_120_1_0_alc/Bass Project"),
        root.getChildFile ("Other_Fm_128_1_0/Other_Fm_128_1_0_Render"),
    };

    for (int i = 0; i < 40; ++i)
    {
        const auto file = folders[i % 5].getChildFile ("file " + juce::String (i));
        file.create();
        if (i % 3 == 0)
            file.deleteFile();
        std::this_thread::sleep_for (5ms);
    }

    EXPECT_TRUE (waitFor ([&] { return counting.reports.load() > before; }));
    EXPECT_TRUE (counting.staysQuiet());
    EXPECT_EQ (counting.reports.load(), before + 1);
}

TEST (FolderWatcher, FoldersThatAppearAreWatchedAndFoldersThatLeaveAreNot)
{
    const auto base = testing_utilities::freshFolder ("watch-moves");
    const auto root = base.getChildFile ("library");
    root.getChildFile ("Pack_Am_120_1_0/Pack_Am_120_1_0_alc/Bass Project").createDirectory();
    root.getChildFile ("Other_Fm_128_1_0/Other_Fm_128_1_0_Render").createDirectory();
    CountingWatcher counting (root);
    waitUntilWatching (counting);

    // A new pack, then its folders one level at a time, down to a project folder.
    const auto added = root.getChildFile ("New_C_90_1_0");
    EXPECT_TRUE (counting.reportFollows ([&] { added.createDirectory(); }));
    EXPECT_TRUE (counting.reportFollows ([&] { added.getChildFile ("New_C_90_1_0_alc").createDirectory(); }));
    EXPECT_TRUE (
        counting.reportFollows ([&] { added.getChildFile ("New_C_90_1_0_alc/Keys Project").createDirectory(); }));
    EXPECT_TRUE (
        counting.reportFollows ([&] { added.getChildFile ("New_C_90_1_0_alc/Keys Project/Keys.alc").create(); }));

    // A renamed pack is still watched under its new name, down to its project folders.
    const auto renamed = root.getChildFile ("Renamed_Am_120_1_0");
    EXPECT_TRUE (counting.reportFollows ([&] { root.getChildFile ("Pack_Am_120_1_0").moveFileTo (renamed); }));
    EXPECT_TRUE (
        counting.reportFollows ([&] { renamed.getChildFile ("Pack_Am_120_1_0_alc/Bass Project/Bass.alc").create(); }));

    // A pack moved out of the library is reported once and then no longer watched.
    const auto outside = base.getChildFile ("Other_Fm_128_1_0");
    EXPECT_TRUE (counting.reportFollows ([&] { root.getChildFile ("Other_Fm_128_1_0").moveFileTo (outside); }));
    outside.getChildFile ("Other_Fm_128_1_0_Render/late.ogg").create();
    EXPECT_TRUE (counting.staysQuiet());
}

#if ! defined(_WIN32)
TEST (FolderWatcher, WalksAndReportsAtBackgroundPriority)
{
    if (::getpriority (PRIO_PROCESS, static_cast<id_t> (::gettid())) >= 10)
        GTEST_SKIP() << "this test already runs in the background";

    // The report that ends the first walk comes from the thread that walked.
    std::atomic<int> reportingNice {-100};
    alc::platform::FolderWatcher watcher (
        smallLibrary ("watch-priority").getFullPathName().toStdString(),
        [&] { reportingNice = ::getpriority (PRIO_PROCESS, static_cast<id_t> (::gettid())); });
    ASSERT_TRUE (waitFor ([&] { return reportingNice.load() != -100; }));
    EXPECT_GE (reportingNice.load(), 10);
    EXPECT_LT (::getpriority (PRIO_PROCESS, static_cast<id_t> (::gettid())), 10)
        << "only the watcher's thread gives way";
}
#endif

TEST (FolderWatcher, MissingLibraryFolderIsReportedWhenItAppears)
{
    const auto base = testing_utilities::freshFolder ("watch-missing");
    const auto root = base.getChildFile ("not yet");
    CountingWatcher counting (root);
    waitUntilWatching (counting);

    EXPECT_TRUE (counting.reportFollows ([&] { root.getChildFile ("Pack_Am_120_1_0").createDirectory(); }));
    EXPECT_TRUE (counting.reportFollows ([&] { root.getChildFile ("Pack_Am_120_1_0/_Author_Me.txt").create(); }));

    // Removed and made again: looked for again, and watched again.
    EXPECT_TRUE (counting.reportFollows ([&] { root.deleteRecursively(); }));
    EXPECT_TRUE (counting.reportFollows ([&] { root.getChildFile ("Again_Am_120_1_0").createDirectory(); }));
}

TEST (FolderWatcher, DestroyedInTheMiddleOfABurstReportsNothingMore)
{
    const auto root = smallLibrary ("watch-destroy");
    std::atomic<int> reports {0};

    {
        alc::platform::FolderWatcher watcher (root.getFullPathName().toStdString(), [&reports] { ++reports; });
        for (int i = 0; i < 20; ++i)
            root.getChildFile ("file " + juce::String (i)).create();
    }

    const auto afterDestruction = reports.load();
    std::this_thread::sleep_for (500ms);
    EXPECT_EQ (reports.load(), afterDestruction);
}
} // namespace
