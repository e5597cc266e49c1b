#include "content/LocalContentProvider.h"
#include "content/SharedLibraryIndexers.h"
#include "library/IndexCacheFile.h"
#include "tests/TestUtilities.h"
#include "tests/content/ContentFixture.h"
#include "tests/library/LibraryFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using alc::LibraryStatus;
using testing_utilities::pumpUntil;

std::string bytesOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

bool isReady (alc::ContentProvider& provider)
{
    return provider.getLibraryStatus().state == LibraryStatus::State::ready;
}

constexpr int bigLibraryPacks = library_fixture::manySmallPackCount;

/** Enough small packs that a scan is caught in the middle. */
juce::File bigLibrary()
{
    static const auto folder = []
    {
        const auto root = testing_utilities::freshFolder ("shared big library");
        library_fixture::writeManySmallPacks (root);
        return root;
    }();
    return folder;
}

#if defined(__linux__)
/** The threads of this process: an indexer runs one and its folder watcher another. */
int threadCount()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}
#endif
} // namespace

TEST (SharedLibraryIndexers, ProvidersOnOneFolderShareOneIndexAndEachSeesARescanAnyOfThemAsks)
{
    const auto tree = content_fixture::createTree (testing_utilities::freshFolder ("one folder, two providers"));
    const auto other = content_fixture::createTree (testing_utilities::freshFolder ("another folder"));
    alc::LocalContentProvider first (bytesOf (tree.library));
    alc::LocalContentProvider second (bytesOf (tree.library));
    alc::LocalContentProvider elsewhere (bytesOf (other.library));

    ASSERT_NE (first.getLibrary(), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return isReady (first) && isReady (second) && isReady (elsewhere); }));
    const auto shown = first.getCurrentLibrary();
    EXPECT_EQ (second.getCurrentLibrary(), shown) << "one scan publishes one index for both";
    EXPECT_NE (elsewhere.getCurrentLibrary(), shown);
    EXPECT_EQ (second.getLibraryStatus(), first.getLibraryStatus());

    // A pack added, and a rescan asked through one provider: the other (whose editor polls its
    // status) sees the new revision and the new pack too.
    const auto revision = first.getLibraryStatus().revision;
    const auto newPack = tree.library.getChildFile ("Solar Flare_Dm_145_1_0");
    ASSERT_TRUE (newPack.getChildFile ("Solar Flare_Dm_145_1_0_alc").createDirectory());
    ASSERT_TRUE (
        newPack.getChildFile ("Solar Flare_Dm_145_1_0_alc/Pad_Warm_Dm_145_Serum.alc").replaceWithText ("alc clip"));
    second.rescanLibrary();
    ASSERT_TRUE (pumpUntil ([&] { return isReady (first) && first.getLibraryStatus().revision > revision; }));
    EXPECT_EQ (first.getLibraryStatus().revision, revision + 1);
    EXPECT_EQ (first.getCurrentLibrary()->library.packs.size(), shown->library.packs.size() + 1);
    EXPECT_EQ (second.getCurrentLibrary(), first.getCurrentLibrary());
    EXPECT_EQ (elsewhere.getCurrentLibrary()->library.packs.size(), shown->library.packs.size());
}

TEST (SharedLibraryIndexers, OneLeavingDuringTheScanLeavesItToTheOthersAndTheLastStopsIt)
{
    const auto root = bytesOf (bigLibrary());
#if defined(__linux__)
    // The registry and the log it keeps alive are made once and stay: counted from after that.
    std::make_unique<alc::LocalContentProvider> (bytesOf (testing_utilities::freshFolder ("warm up")))->startIndexing();
    pumpUntil ([] { return false; }, 200);
    const auto before = threadCount();
#endif
    {
        alc::LocalContentProvider staying (root);
        auto leaving = std::make_unique<alc::LocalContentProvider> (root);
        leaving->startIndexing();
        ASSERT_TRUE (pumpUntil ([&] { return staying.getLibraryStatus().packsFound > 0; }));
        ASSERT_EQ (staying.getCurrentLibrary(), nullptr) << "the first scan of many packs is not over yet";

        // An instance leaving (or switching folder) in the middle of the scan does not stop it
        // for the one that stays: the whole library is published and kept on disk.
        leaving.reset();
        ASSERT_TRUE (pumpUntil ([&] { return isReady (staying); }, 60000));
        EXPECT_EQ (staying.getCurrentLibrary()->library.packs.size(), std::size_t (bigLibraryPacks));
        EXPECT_TRUE (pumpUntil ([&] { return alc::indexCacheFile (root).existsAsFile(); }));

        // The last one leaves during a rescan.
        staying.rescanLibrary();
    }
#if defined(__linux__)
    // Its indexer's thread and watcher end without anyone having waited for them.
    EXPECT_TRUE (pumpUntil ([&] { return threadCount() == before; }, 10000))
        << threadCount() << " threads, " << before << " before";
#endif

    // Nobody holds it any more: the next provider on the folder gets a new indexer, which
    // starts from the kept index.
    alc::LocalContentProvider next (root);
    const auto kept = next.getLibrary();
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (kept->library.packs.size(), std::size_t (bigLibraryPacks));
}

#if defined(__linux__)
TEST (SharedLibraryIndexers, FinishingWaitsUntilEveryIndexerLetGoOfHasEnded)
{
    const auto root = bytesOf (bigLibrary());
    std::make_unique<alc::LocalContentProvider> (bytesOf (testing_utilities::freshFolder ("warm up")))->startIndexing();
    pumpUntil ([] { return false; }, 200);
    alc::finishLetGoLibraryIndexers();
    const auto before = threadCount();

    // Let go of in the middle of its scan, so its thread is still stopping when the last plug-in
    // object goes; the module may be unloaded right after, so by then it must have ended.
    auto leaving = std::make_unique<alc::LocalContentProvider> (root);
    leaving->startIndexing();
    ASSERT_TRUE (pumpUntil ([&] { return leaving->getLibraryStatus().packsFound > 0; }));
    leaving.reset();

    alc::finishLetGoLibraryIndexers();
    EXPECT_EQ (threadCount(), before);
}
#endif
