/*
 * Runs the indexer on real folders and checks what it publishes: a status with a state and
 * revision, and snapshots that pair a library with its JSON and its listed paths. The tests
 * construct an indexer on a root folder, wait for a first snapshot, then poll the status with
 * pumpUntil until the scan has ended. Expected values mostly come from scanning the same folder
 * directly with scanLibrary or from serialising the snapshot's library again. Failed folders,
 * rescans on request, changes noticed by watching, concurrent readers and destruction in mid-scan
 * are covered.
 */
#include "content/LibraryIndexer.h"
#include "library/IndexCacheFile.h"
#include "library/LibraryJson.h"
#include "library/LibraryScanner.h"
#include "support/PathText.h"
#include "tests/TestUtilities.h"
#include "tests/content/ContentFixture.h"
#include "tests/library/LibraryFixture.h"

#include <gtest/gtest.h>

#include <string_view>
#include <thread>

#if defined(_WIN32)
#include "platform/windows/Win32.h"
#endif

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using alc::LibraryFolderState;
using alc::LibraryStatus;
using testing_utilities::pumpUntil;

// Gives the file's path, not its contents, as the UTF-8 bytes the indexer's constructor takes.
std::string bytesOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// True for a failed scan as well as a finished one, so a test that waits on it must still check
// which of the two it got.
bool hasEnded (const alc::LibraryIndexer& indexer)
{
    return indexer.status().state != LibraryStatus::State::scanning;
}

/** Many small packs, so a scan takes long enough to be caught in the middle. */
juce::File manyPacks()
{
    // The static is filled in by the first call and reused by later ones in the same process, so
    // the costly tree is written once. A test must not change it.
    static const auto folder = []
    {
        const auto root = testing_utilities::freshFolder ("many packs");
        library_fixture::writeManySmallPacks (root);
        return root;
    }();
    return folder;
}
} // namespace

// Latin-1 names and chmod-locked folders are Linux's; the Windows listing's failures are checked by the platform
// layer's file tests.
#if ! defined(_WIN32)
TEST (LibraryIndexer, AFolderThatCannotBeIndexedFailsWithItsReasonAndAnEmptyLibrary)
{
    const auto base = testing_utilities::freshFolder ("indexer failures");
    const auto aFile = base.getChildFile ("library.txt");
    ASSERT_TRUE (aFile.replaceWithText ("not a folder"));
    const auto locked = base.getChildFile ("locked");
    ASSERT_TRUE (locked.createDirectory());
    ::chmod (bytesOf (locked).c_str(), 0);

    // The reason is kept apart from the enum value because it is the word the page gets in the
    // JSON, and both are checked.
    struct Case
    {
        std::string root;
        LibraryFolderState folder;
        const char* reason;
    };
    // The lone byte \xe9 is not valid UTF-8, so the first root is a folder name that cannot go
    // into JSON as it stands. That is why the expected text further down goes through pathText.
    std::vector<Case> cases {
        {bytesOf (base) + "/caf\xe9 (missing)", LibraryFolderState::missing, "missing"},
        {bytesOf (aFile), LibraryFolderState::notAFolder, "notAFolder"},
    };
    // Permissions do not hold the superuser back.
    if (::geteuid() != 0)
        cases.push_back ({bytesOf (locked), LibraryFolderState::unreadable, "unreadable"});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.root);
        alc::LibraryIndexer indexer (c.root);
        // A failed scan still publishes a snapshot, one with an empty library, so this wait ends
        // and readers get something to show.
        const auto snapshot = indexer.waitForSnapshot();
        ASSERT_NE (snapshot, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return hasEnded (indexer); }));

        const auto status = indexer.status();
        EXPECT_EQ (status.state, LibraryStatus::State::failed);
        EXPECT_EQ (status.folder, c.folder);
        EXPECT_EQ (status.packsFound, 0u);
        // The empty snapshot counts as a publication: the revision is already 1, not 0.
        EXPECT_EQ (status.revision, 1u);
        EXPECT_TRUE (snapshot->library.packs.empty());
        EXPECT_EQ (snapshot->json(), alc::libraryToJson (snapshot->library));

        // As the page reads it: the reason, and the folder by its path text.
        const auto json = juce::JSON::toString (alc::libraryStatusToVar (status), true);
        // Compared as one line of text, so the order of the properties is fixed along with their
        // values. The path is put through JSON::toString to get the same quoting and escapes as in
        // the status.
        EXPECT_EQ (json, "{\"state\": \"failed\", \"packsFound\": 0, \"revision\": 1, \"reason\": \"" +
                             juce::String (c.reason) + "\", \"libraryPath\": " +
                             juce::JSON::toString (juce::String::fromUTF8 (alc::pathText (c.root).c_str())) + "}");
        EXPECT_FALSE (alc::indexCacheFile (c.root).exists()) << "a failed scan is not kept";
    }

    ::chmod (bytesOf (locked).c_str(), 0755);
}
#endif

TEST (LibraryIndexer, AReadyIndexSaysHowManyPacksAndNoReason)
{
    const auto tree = content_fixture::createTree (testing_utilities::freshFolder ("indexer ready"));
    alc::LibraryIndexer indexer (bytesOf (tree.library));
    const auto snapshot = indexer.waitForSnapshot();
    ASSERT_TRUE (pumpUntil ([&] { return hasEnded (indexer); }));

    const auto status = indexer.status();
    EXPECT_EQ (status.state, LibraryStatus::State::ready);
    // The status must agree with the snapshot it announces; the check after it keeps two zeros
    // from passing as agreement.
    EXPECT_EQ (status.packsFound, snapshot->library.packs.size());
    EXPECT_GT (status.packsFound, 0u);
    const auto page = alc::libraryStatusToVar (status);
    EXPECT_EQ (page["state"].toString(), "ready");
    // The property is left out altogether when nothing failed, rather than sent empty.
    EXPECT_FALSE (page.hasProperty ("reason"));
    EXPECT_EQ (page["libraryPath"].toString(), tree.library.getFullPathName());
}

TEST (LibraryIndexer, ListsAPublishedSnapshotsFilesItselfSoTheMessageThreadNeverHasTo)
{
    const auto tree = content_fixture::createTree (testing_utilities::freshFolder ("indexer lists"));
    alc::LibraryIndexer indexer (bytesOf (tree.library));
    const auto snapshot = indexer.waitForSnapshot();
    ASSERT_NE (snapshot, nullptr);

    // Nobody here looks a file up: the indexer lists them after publishing, on its own thread.
    ASSERT_TRUE (pumpUntil ([&] { return snapshot->listedPaths.ifBuilt() != nullptr; }));
    // ifBuilt only looks and does not make the list, so a non-null answer above shows that the
    // indexer built it. The lookup takes the path text, not the raw path bytes.
    EXPECT_TRUE (snapshot->listedPaths.ifBuilt()->cover (alc::pathText (bytesOf (tree.cover))).has_value());
}

TEST (LibraryIndexer, ReadersOnOtherThreadsSeeWholeSnapshotsWhileRescansPublish)
{
    const auto tree = content_fixture::createTree (testing_utilities::freshFolder ("indexer readers"));
    alc::LibraryIndexer indexer (bytesOf (tree.library));
    // The readers use current() without a null check, so a first snapshot has to be there before
    // any of them starts.
    ASSERT_NE (indexer.waitForSnapshot(), nullptr);

    std::atomic<bool> done {false};
    std::atomic<int> torn {0};
    std::atomic<int> backwards {0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back (
            [&]
            {
                // Each reader keeps its own last revision. Equal values are fine, since many
                // passes fall between two publications; only a smaller one counts as an error.
                std::uint64_t lastRevision = 0;
                while (! done.load())
                {
                    const auto status = indexer.status();
                    if (status.revision < lastRevision)
                        ++backwards;
                    lastRevision = status.revision;

                    // The rest of the pass works on this one snapshot, even if a rescan publishes
                    // a newer one meanwhile.
                    const auto snapshot = indexer.current();
                    // The JSON is compared with a new serialisation of the same snapshot's
                    // library, so text from one scan beside packs from another would show up as a
                    // difference.
                    if (snapshot->json() != alc::libraryToJson (snapshot->library))
                        ++torn;
                    // Listed by the indexer or by the first reader to ask, while others look
                    // without waiting: whatever is there is whole.
                    if (const auto* listed = snapshot->listedPaths.ifBuilt())
                        for (const auto& pack : snapshot->library.packs)
                            if (! pack.coverPath.empty() && ! listed->cover (alc::pathText (pack.coverPath)))
                                ++torn;
                    // Unlike the look above, this asks for the list outright, and every element of
                    // the snapshot must be found in it.
                    for (const auto& pack : snapshot->library.packs)
                        for (const auto& element : pack.elements)
                            if (! snapshot->listedPaths.clip (alc::pathText (element.alcPath)))
                                ++torn;
                }
            });

    // Packs come and go while the readers read.
    for (int round = 0; round < 6; ++round)
    {
        // Each round adds a pack with a new name, such as "Round 0_Am_120_1_0", so every rescan
        // has something different to publish. Six of them are there at the end.
        const auto pack = tree.library.getChildFile ("Round " + juce::String (round) + "_Am_120_1_0");
        library_fixture::makeTree (pack, {"Round " + std::string (juce::String (round).toRawUTF8()) +
                                          "_Am_120_1_0_alc/Bass_Am_120_Serum.alc"});
        indexer.requestRescan();
        ASSERT_TRUE (pumpUntil ([&] { return hasEnded (indexer); }));
    }

    // Must come before the joins: the readers loop until they see it.
    done = true;
    for (auto& reader : readers)
        reader.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (backwards.load(), 0);
    // After the last round the published index must equal a direct scan of the folder, so none of
    // the added packs was lost on the way.
    EXPECT_EQ (indexer.current()->json(), alc::libraryToJson (alc::scanLibrary (bytesOf (tree.library))));
}

TEST (LibraryIndexer, PacksAddedRemovedOrRenamedWhileItRunsArePublishedWithoutAsking)
{
    const auto tree = content_fixture::createTree (testing_utilities::freshFolder ("indexer watching"));
    alc::LibraryIndexer indexer (bytesOf (tree.library));
    ASSERT_NE (indexer.waitForSnapshot(), nullptr);

    const auto published = [&] { return indexer.current()->json(); };
    // Scans the folder anew at each call, without the indexer, and so serves as the independent
    // answer to compare with.
    const auto onDisk = [&] { return alc::libraryToJson (alc::scanLibrary (bytesOf (tree.library))); };
    const auto added = tree.library.getChildFile ("Solar Flare_Dm_145_1_0");
    const auto renamed = tree.library.getChildFile ("Solar Wind_Dm_145_1_0");

    // The order matters: each change works on what the one before it left, so the pack that is
    // renamed is the one just added, and the pack removed is the renamed one.
    const std::vector<std::pair<const char*, std::function<bool()>>> changes {
        {"added",
         [&]
         {
             library_fixture::makeTree (added, {"Solar Flare_Dm_145_1_0_alc/Pad_Warm_Dm_145_Serum.alc"});
             return true;
         }},
        {"renamed", [&] { return added.moveFileTo (renamed); }},
        {"removed", [&] { return renamed.deleteRecursively(); }},
    };

    for (const auto& [what, change] : changes)
    {
        SCOPED_TRACE (what);
#if defined(_WIN32)
        // Wine keeps a deleted folder until its last handle closes, as Windows did before its
        // POSIX delete semantics, and does not say a folder is being deleted (it still opens, and
        // says no delete is pending): the watcher's handles on the pack's folders make the
        // removal of the pack fail as not empty.
        if (std::string_view (what) == "removed" &&
            ::GetProcAddress (::GetModuleHandleW (L"ntdll.dll"), "wine_get_version") != nullptr)
            GTEST_SKIP() << "Wine cannot remove a folder while a watch on a folder inside it is open";
#endif
        // Taken before the change, so that the next check can tell that the folder's index really
        // became different. Without that check the wait at the end could succeed at once on the
        // old index.
        const auto before = published();
        ASSERT_TRUE (change());
        ASSERT_NE (onDisk(), before);
        // No rescan is requested anywhere in this test, so the indexer has to notice the change
        // itself. The ended state alone would not do, since it also holds before a new scan
        // begins.
        EXPECT_TRUE (pumpUntil ([&] { return hasEnded (indexer) && published() == onDisk(); }, 10000));
    }
}

TEST (LibraryIndexer, AnAbandonedWaiterAndAStopEndDuringTheFirstScan)
{
    const auto root = bytesOf (manyPacks());
    {
        // The inner block ends the indexer's life while its scan is running; the check for a cache
        // file comes after it, when the destructor has returned.
        alc::LibraryIndexer indexer (root);
        // Already true when the wait begins, so waitForSnapshot has to give up and return null
        // instead of staying until the scan is over.
        const std::atomic<bool> abandoned {true};
        EXPECT_EQ (indexer.waitForSnapshot (&abandoned), nullptr) << "the first scan of many packs is not over yet";

        // Gone while the scan runs: the scan stops, publishes nothing and keeps nothing.
        ASSERT_TRUE (pumpUntil ([&] { return indexer.status().packsFound > 0; }));
        // Progress shows in packsFound before anything is published: packs have been counted, yet
        // there is still no snapshot.
        EXPECT_EQ (indexer.current(), nullptr);
    }
    EXPECT_FALSE (alc::indexCacheFile (root).exists());
}
