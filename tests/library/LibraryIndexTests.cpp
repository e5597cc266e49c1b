// Indexing a library folder: a full scan with progress and stop, and the rescan that reads only
// the packs whose folders changed.

#include "library/LibraryIndex.h"
#include "library/LibraryJson.h"
#include "library/LibraryScanner.h"
#include "tests/TestUtilities.h"
#include "tests/library/LibraryFixture.h"

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using library_fixture::bigPackId;
using library_fixture::makeTree;

// Passed wherever a test needs neither progress reports nor a way to stop. Tests that do need one
// build their own ScanControl and set its progress or stop member, so this shared one stays
// constant.
const alc::ScanControl noControl;

// Keeps the default render tempos 120, 133 and 145, so a pack gets 4 elements with 3 renders each,
// 12 in all. The two project folders matter: the full index test counts them among five stamped
// subfolders, and two rescan cases change one of them.
library_fixture::PackShape smallShape()
{
    library_fixture::PackShape shape;
    shape.elements = 4;
    shape.projectFolders = 2;
    return shape;
}

// Gives the full path as UTF-8 bytes, the form in which the index functions and backdateTree take
// a root.
std::string rootOf (const juce::File& folder)
{
    return folder.getFullPathName().toStdString();
}

/** A library of three small packs, aged an hour as if untouched since. */
juce::File agedLibrary (const juce::String& name)
{
    const auto root = testing_utilities::freshFolder (name);
    library_fixture::writeBigLibrary (root, 3, smallShape());
    // Ageing has to be the last step, because each entry written renews the time of the folder
    // that holds it. A change a test makes afterwards gives its folder a time about an hour newer,
    // far from the stamped one.
    library_fixture::backdateTree (rootOf (root), 3600);
    return root;
}

// One call can make a whole new pack, since the folders on the way are created first. The new
// entry also renews the modification time of the folder that holds it, and that time is what a
// rescan has to go by.
void addFile (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.create();
}

// Compares by position, so the order of packs and of their subfolders counts too. A failing ASSERT
// leaves only this helper, not the test that called it.
void expectSameStamps (const std::vector<alc::PackFolderStamp>& actual,
                       const std::vector<alc::PackFolderStamp>& expected)
{
    // The sizes must agree before the loop, which indexes both lists with one counter.
    ASSERT_EQ (actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
    {
        EXPECT_EQ (actual[i].folderName, expected[i].folderName);
        EXPECT_EQ (actual[i].modifiedNs, expected[i].modifiedNs) << actual[i].folderName;
        // Fatal for the same reason as above: the inner loop reads both subfolder lists by the
        // same index.
        ASSERT_EQ (actual[i].subfolders.size(), expected[i].subfolders.size()) << actual[i].folderName;
        for (std::size_t s = 0; s < actual[i].subfolders.size(); ++s)
        {
            EXPECT_EQ (actual[i].subfolders[s].relativePath, expected[i].subfolders[s].relativePath);
            EXPECT_EQ (actual[i].subfolders[s].modifiedNs, expected[i].subfolders[s].modifiedNs);
        }
    }
}

/** The rescan's library and stamps are what a full scan of the tree as it is now gives. */
void expectSameAsFullScan (const alc::ScanResult& rescan, const std::string& root)
{
    // The library is compared as JSON, which puts every field of the document into one comparison.
    // The fresh scans read the tree after the change, so the tree must not be touched between the
    // rescan and this call.
    EXPECT_EQ (rescan.failure, alc::ScanFailure::none);
    EXPECT_EQ (alc::libraryToJson (rescan.index.library), alc::libraryToJson (alc::scanLibrary (root)));
    // Stamps are checked as well as the library, since a rescan could return the right packs with
    // old stamps and so mislead the rescan after it.
    expectSameStamps (rescan.index.stamps, alc::indexLibrary (root, noControl).index.stamps);
}

// Compares one full index with the plain scanner's result, then looks into the stamps of two
// packs: one that lacks folders and one that has them all.
TEST (LibraryIndex, FullIndexIsTheScannersLibraryWithAStampPerPack)
{
    const auto root = agedLibrary ("index-full");
    // Of these three entries only the first is a pack: the second name has no tokens to read, the
    // third is hidden. With the three generated packs that makes the 4 expected below.
    makeTree (root,
              {"Odd Pack_C_90_1_0/Odd Pack_C_90_1_0_alc/Loose_Clip_C_90.alc", "not a pack/", ".Hidden_Am_120_1_0/"});

    std::vector<std::size_t> progress;
    alc::ScanControl control;
    // The callback receives a running count, not a share of a total, so four packs give the calls
    // 1, 2, 3, 4.
    control.progress = [&progress] (std::size_t found) { progress.push_back (found); };

    const auto result = alc::indexLibrary (rootOf (root), control);

    EXPECT_EQ (result.failure, alc::ScanFailure::none);
    EXPECT_EQ (alc::libraryToJson (result.index.library), alc::libraryToJson (alc::scanLibrary (rootOf (root))));
    // packsRead counts the packs read from disk. A full index has no earlier one to take packs
    // from, so it equals the number of packs.
    EXPECT_EQ (result.packsRead, 4u);
    EXPECT_EQ (progress, (std::vector<std::size_t> {1, 2, 3, 4}));

    // Stamps and packs run in parallel: entry i of one belongs to entry i of the other. The size
    // check must be fatal, because the loop and the front() call below rely on it.
    ASSERT_EQ (result.index.stamps.size(), result.index.library.packs.size());
    for (std::size_t i = 0; i < result.index.stamps.size(); ++i)
        EXPECT_EQ (result.index.stamps[i].folderName, result.index.library.packs[i].id);

    // The odd pack (first by name) has no cover or render folder: their absence is stamped too.
    const auto& odd = result.index.stamps.front();
    // "Odd" sorts before "Pack" because O comes before P, so the generated packs start at index 1.
    ASSERT_EQ (odd.folderName, "Odd Pack_C_90_1_0");
    // The cover, element and render folders have a stamp whether they exist or not, in that order.
    // Only the element folder, at index 1, was made here. Without an entry for an absent folder, a
    // rescan would have nothing to compare when it appears.
    ASSERT_EQ (odd.subfolders.size(), 3u);
    EXPECT_EQ (odd.subfolders[0].modifiedNs, alc::PackFolderStamp::absent);
    EXPECT_NE (odd.subfolders[1].modifiedNs, alc::PackFolderStamp::absent);
    EXPECT_EQ (odd.subfolders[2].modifiedNs, alc::PackFolderStamp::absent);

    // A pack of the generated shape lists its folder, cover, elements, two projects and renders.
    const auto& generated = result.index.stamps[1];
    EXPECT_NE (generated.modifiedNs, alc::PackFolderStamp::absent);
    // One cover folder, one element folder, two project folders and one render folder make 5.
    // Index 2 is therefore the first project folder, which the last check of this test relies on.
    ASSERT_EQ (generated.subfolders.size(), 5u);
    EXPECT_EQ (generated.subfolders[0].relativePath, bigPackId (0) + "_Cover");
    // Below the pack folder, joined by the system's separator as every path of the library is.
    const auto separator = std::string (1, static_cast<char> (juce::File::getSeparatorChar()));
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ (generated.subfolders[2].relativePath.rfind (bigPackId (0) + "_alc" + separator, 0), 0u);
}

// Symbolic link loops: Linux only (Wine cannot make links).
#if ! defined(_WIN32)
TEST (LibraryIndex, RootThatCannotBeReadSaysWhy)
{
    // The two links made below point at each other, so following either one never reaches a
    // folder. That must be told apart from a path where nothing exists.
    const auto folder = testing_utilities::freshFolder ("index-roots");
    // The file has a valid pack name, which must not help it when it is given as the root itself.
    makeTree (folder, {"file_Am_120_1_0"});
    ::symlink ("loop-b", folder.getChildFile ("loop-a").getFullPathName().toRawUTF8());
    ::symlink ("loop-a", folder.getChildFile ("loop-b").getFullPathName().toRawUTF8());

    const struct
    {
        std::string root;
        alc::ScanFailure failure;
    } cases[] = {
        {rootOf (folder.getChildFile ("missing")), alc::ScanFailure::missing},
        {std::string(), alc::ScanFailure::missing},
        {rootOf (folder.getChildFile ("file_Am_120_1_0")), alc::ScanFailure::notAFolder},
        {rootOf (folder.getChildFile ("loop-a")), alc::ScanFailure::unreadable},
    };

    for (const auto& c : cases)
    {
        const auto result = alc::indexLibrary (c.root, noControl);
        EXPECT_EQ (result.failure, c.failure) << c.root;
        // Even a failed scan returns the root exactly as it was asked for, the empty string
        // included.
        EXPECT_EQ (result.index.library.rootPath, c.root);
        EXPECT_TRUE (result.index.library.packs.empty());
    }

    EXPECT_STREQ (alc::scanFailureName (alc::ScanFailure::notAFolder), "notAFolder");
}
#endif

// The stop flag is raised from within the progress callback, which fixes the moment of the stop
// without a second thread or any waiting.
TEST (LibraryIndex, StopEndsTheScanBetweenPacks)
{
    const auto root = agedLibrary ("index-stop");

    // The control keeps only a pointer to this flag, so the flag has to outlive the scan.
    std::atomic<bool> stop {false};
    alc::ScanControl control;
    control.stop = &stop;
    // Assigns the result of the comparison: after pack 1 the flag stays false, after pack 2 it
    // becomes true, and the third pack is never reached.
    control.progress = [&stop] (std::size_t found) { stop = found == 2; };

    const auto result = alc::indexLibrary (rootOf (root), control);

    EXPECT_EQ (result.failure, alc::ScanFailure::stopped);
    // A stopped scan still hands over the packs it had finished, 2 of the 3 here, so callers must
    // look at the failure before they take the library as complete.
    EXPECT_EQ (result.index.library.packs.size(), 2u);
}

// Runs each row of the table on a tree of its own: prepare, age, index, apply the change, rescan.
// A row passes when the result equals a full scan and exactly the expected number of packs was
// read from disk.
TEST (LibraryIndex, RescanReadsOnlyChangedPacksAndMatchesAFullScan)
{
    const auto pack = [] (const juce::File& root, int index) { return root.getChildFile (bigPackId (index)); };
    const auto packFolder = [pack] (const juce::File& root, int index, const char* suffix)
    { return pack (root, index).getChildFile (bigPackId (index) + suffix); };
    // Looks the folder up on disk instead of building its name. Which of the two project folders
    // comes first does not matter, as the cases only need one of them.
    const auto firstProject = [packFolder] (const juce::File& root)
    { return packFolder (root, 0, "_alc").findChildFiles (juce::File::findDirectories, false)[0]; };
    const auto nothing = [] (const juce::File&) {};

    const struct
    {
        const char* change;
        std::function<void (const juce::File& root)> apply;
        // Packs the rescan has to read again. Removing a pack costs 0, since nothing is left to
        // read; renaming one costs 1, since the new folder name has no stamp in the previous
        // index.
        std::size_t packsRead;
        // Runs before the first index, for cases that need a special starting state.
        std::function<void (const juce::File& root)> prepare;
    } cases[] = {
        {"nothing", nothing, 0, nothing},
        {"pack added",
         [] (const juce::File& root)
         { addFile (root.getChildFile ("New_Am_100_1_0/New_Am_100_1_0_alc/Bass_Am_100.alc")); },
         1, nothing},
        {"pack removed", [pack] (const juce::File& root) { pack (root, 1).deleteRecursively(); }, 0, nothing},
        {"pack renamed",
         [pack] (const juce::File& root) { pack (root, 2).moveFileTo (root.getChildFile ("Renamed_Fm_128_2_0")); }, 1,
         nothing},
        {"clip added to a project folder",
         [firstProject] (const juce::File& root)
         {
             // The folder is looked up once and kept, so both steps below work on the same
             // project.
             const auto project = firstProject (root);
             addFile (project.getChildFile ("Another_Take_Am_120.alc"));
             // The clip is named after its folder without " Project". It is deleted because only
             // one clip of a project folder counts: with both present, the old one might still be
             // chosen and the library would not change.
             project.getChildFile (project.getFileName().replace (" Project", "") + ".alc").deleteFile();
         },
         1, nothing},
        {"samples folder removed from a project folder",
         [firstProject] (const juce::File& root) { firstProject (root).getChildFile ("Samples").deleteRecursively(); },
         1, nothing},
        {"loose clip added",
         [packFolder] (const juce::File& root) { addFile (packFolder (root, 1, "_alc").getChildFile ("Zap_FX.alc")); },
         1, nothing},
        {"render added",
         [packFolder] (const juce::File& root)
         { addFile (packFolder (root, 2, "_Render").getChildFile (library_fixture::bigElementName (3) + "_150.ogg")); },
         1, nothing},
        {"cover removed", [packFolder] (const juce::File& root) { packFolder (root, 0, "_Cover").deleteRecursively(); },
         1, nothing},
        {"marker renamed",
         [pack] (const juce::File& root)
         {
             // A renamed marker alters only the pack folder's own listing. This row therefore
             // fails if just the subfolders' times are compared.
             pack (root, 1)
                 .getChildFile ("_Author_Fixture_Audio.txt")
                 .moveFileTo (pack (root, 1).getChildFile ("_Author_Other.txt"));
         },
         1, nothing},
#if ! defined(_WIN32)
        {"a linked render folder appears",
         [] (const juce::File& root) { root.getChildFile ("parked").moveFileTo (root.getChildFile ("renders")); }, 1,
         [packFolder] (const juce::File& root)
         {
             // The render folder is a link to a folder that is not there yet.
             packFolder (root, 2, "_Render").moveFileTo (root.getChildFile ("parked"));
             ::symlink (rootOf (root.getChildFile ("renders")).c_str(),
                        rootOf (packFolder (root, 2, "_Render")).c_str());
         }},
#endif
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        const auto root = testing_utilities::freshFolder ("index-rescan");
        library_fixture::writeBigLibrary (root, 3, smallShape());
        // Must come before the ageing, or the entries it makes would have recent times. In the
        // linked render case the later change touches nothing inside the pack: only the link's
        // target appears, so the stamp has to follow the link.
        c.prepare (root);
        library_fixture::backdateTree (rootOf (root), 3600);
        const auto previous = alc::indexLibrary (rootOf (root), noControl);

        c.apply (root);
        // The previous index goes in as a constant here and stays whole for the second rescan
        // below, which receives a temporary copy instead.
        const auto rescan = alc::reindexLibrary (rootOf (root), previous.index, noControl);

        expectSameAsFullScan (rescan, rootOf (root));
        // Without this count a rescan that simply read everything again would pass the comparison
        // above.
        EXPECT_EQ (rescan.packsRead, c.packsRead);

        // Taking the unchanged packs out of a previous index gives the same.
        const auto taken = alc::reindexLibrary (rootOf (root), alc::LibraryIndex (previous.index), noControl);
        expectSameAsFullScan (taken, rootOf (root));
        EXPECT_EQ (taken.packsRead, c.packsRead);
    }
}

// Times put back to the nanosecond with utimensat: POSIX only.
#if ! defined(_WIN32)
TEST (LibraryIndex, ChangeThatKeepsTheFolderTimeIsSeenWhileTheTimeIsRecent)
{
    // A file system that keeps coarse times can give a folder the same time before and after a
    // change made just after the scan; here the time is put back by hand to stand for that.
    const auto root = testing_utilities::freshFolder ("index-same-time");
    // The tree is deliberately not aged, so its folder times lie close to the time of the scan.
    library_fixture::writeBigLibrary (root, 2, smallShape());
    const auto previous = alc::indexLibrary (rootOf (root), noControl);

    const auto clips = root.getChildFile (bigPackId (1)).getChildFile (bigPackId (1) + "_alc");
    struct stat before;
    ASSERT_EQ (::stat (clips.getFullPathName().toRawUTF8(), &before), 0);
    addFile (clips.getChildFile ("Late_Arrival_Am_120.alc"));
    // utimensat takes the access time first and the modification time second, both with
    // nanoseconds. Whole seconds would not restore the exact stamp.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ (::utimensat (AT_FDCWD, clips.getFullPathName().toRawUTF8(), times, 0), 0);

    const auto rescan = alc::reindexLibrary (rootOf (root), previous.index, noControl);

    expectSameAsFullScan (rescan, rootOf (root));
    // Only pack 1 changed, yet both are read: their times are too recent to prove anything, so the
    // rescan falls back to reading.
    EXPECT_EQ (rescan.packsRead, 2u);
}
#endif

// Both libraries have the same pack names and ages, so a rescan that matched packs by folder name
// alone could return packs whose paths lead into the first root. All three packs must be read
// anew.
TEST (LibraryIndex, PreviousIndexOfAnotherRootIsNotUsed)
{
    const auto first = agedLibrary ("index-first");
    const auto second = agedLibrary ("index-second");
    const auto previous = alc::indexLibrary (rootOf (first), noControl);

    const auto rescan = alc::reindexLibrary (rootOf (second), previous.index, noControl);

    expectSameAsFullScan (rescan, rootOf (second));
    EXPECT_EQ (rescan.packsRead, 3u);
}
} // namespace
