#include "plugin/LumbraProcessor.h"
#include "tests/TestUtilities.h"
#include "tests/library/LibraryFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using alc::LibraryStatus;
using testing_utilities::pumpUntil;

constexpr int packCount = library_fixture::manySmallPackCount;

/** Enough small packs that a scan is caught in the middle. */
juce::File bigLibrary()
{
    static const auto folder = []
    {
        const auto root = testing_utilities::freshFolder ("instances' library");
        library_fixture::writeManySmallPacks (root);
        return root;
    }();
    return folder;
}

std::unique_ptr<LumbraProcessor> instanceOn (const juce::File& library)
{
    auto processor = std::make_unique<LumbraProcessor>();
    processor->setLibraryFolder (library.getFullPathName().toStdString());
    return processor;
}

LibraryStatus statusOf (const LumbraProcessor& processor)
{
    return processor.shareContentProvider()->getLibraryStatus();
}

double millisecondsToRun (const std::function<void()>& work)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    work();
    return juce::Time::getMillisecondCounterHiRes() - started;
}

// Far above the few milliseconds tearing an instance down takes, far below a scan of the library.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr double leavingBoundMs = 1000.0;
#else
constexpr double leavingBoundMs = 200.0;
#endif
} // namespace

TEST (SharedIndex, InstancesOnOneFolderScanItOnceAndOneLeavingMidScanNeitherWaitsNorStopsIt)
{
    const auto library = bigLibrary();
    auto staying = instanceOn (library);
    auto switching = instanceOn (library);
    auto leaving = instanceOn (library);
    leaving->shareContentProvider()->startIndexing();
    ASSERT_TRUE (pumpUntil ([&] { return statusOf (*staying).packsFound > 0; }));
    ASSERT_EQ (staying->shareContentProvider()->getCurrentLibrary(), nullptr) << "the first scan is not over yet";

    // Mid-scan, one instance moves to another folder and another one is removed: neither waits
    // for the scan, which goes on for the instance that stays.
    switching->setLibraryFolder (testing_utilities::freshFolder ("elsewhere").getFullPathName().toStdString());
    EXPECT_LT (millisecondsToRun ([&] { leaving.reset(); }), leavingBoundMs);
    ASSERT_TRUE (pumpUntil ([&] { return statusOf (*staying).state == LibraryStatus::State::ready; }, 60000));
    EXPECT_EQ (staying->shareContentProvider()->getCurrentLibrary()->library.packs.size(), std::size_t (packCount));
    EXPECT_EQ (statusOf (*staying).revision, 1u) << "one scan published one index";

    // A new instance on the folder shows that same index at once.
    const auto joining = instanceOn (library);
    EXPECT_EQ (joining->shareContentProvider()->getCurrentLibrary(),
               staying->shareContentProvider()->getCurrentLibrary());

    // The last two leave during a rescan, without waiting for it either.
    staying->shareContentProvider()->rescanLibrary();
    EXPECT_LT (millisecondsToRun ([&] { staying.reset(); }), leavingBoundMs);
    EXPECT_LT (
        millisecondsToRun ([&] { joining->setLibraryFolder (switching->shareContentProvider()->getLibraryPath()); }),
        leavingBoundMs);
}
