/*
 * Exercises the favourites list through its JSON file: a store loads the file when it is
 * constructed, set() changes the list in memory, and the change reaches the disk by flush() or by
 * the time the store is gone. Tests therefore flush or close a store before they look at the file,
 * and usually open a second store to see what was really written. Bad input is covered at three
 * levels: a file ignored whole, single entries skipped, and changes refused because of a bound.
 * The helpers build file contents by hand, so that they can hold what the store itself would not
 * write.
 */
#include "support/FavouritesStore.h"
#include "tests/TestUtilities.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using alc::Favourite;
using alc::FavouritesStore;

namespace
{
juce::File favouritesFileIn (const juce::String& folderName)
{
    return testing_utilities::freshFolder (folderName).getChildFile ("favourites.json");
}

void writeBytes (const juce::File& file, const std::string& bytes)
{
    file.replaceWithData (bytes.data(), bytes.size());
}

// The texts go in unescaped, so a quote or backslash in them would break the JSON. Raw bytes pass
// through as well, which the case that is not UTF-8 relies on.
std::string entry (const std::string& packId, const std::string& element)
{
    return R"({"packId": ")" + packId + R"(", "element": ")" + element + R"("})";
}

std::string fileWith (const std::vector<std::string>& entries)
{
    std::string list;
    for (const auto& e : entries)
        list += (list.empty() ? "" : ",") + e;
    return R"({"version": 1, "favourites": [)" + list + "]}";
}

#if ! defined(_WIN32)
ino_t inodeOf (const juce::File& file)
{
    struct stat info
    {
    };
    // Gives 0 when the file cannot be examined.
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
}
#endif
} // namespace

TEST (FavouritesStore, DefaultFileSitsBesideTheSettings)
{
    EXPECT_EQ (FavouritesStore::defaultFile(), juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                                   .getChildFile ("VorlaPluginBeta/favourites.json"));
}

TEST (FavouritesStore, ChangesPersistForTheNextStoreByPackIdAndElementName)
{
    const auto file = favouritesFileIn ("persist");
    const auto packU = juce::String::fromUTF8 ("Pack \xc3\xbc_120_1_0");
    const auto kickU = juce::String::fromUTF8 ("Kick_\xc3\x9cn\xc3\xaf_120");
    {
        // The block ends the store's life before the file is reopened. There is no flush() here,
        // so the test also shows that a store going away leaves its changes on disk.
        FavouritesStore store (file);
        EXPECT_TRUE (store.getAll().empty());
        EXPECT_FALSE (file.exists()) << "loading creates nothing";

        EXPECT_TRUE (store.set ({"Midnight Drive_Am_120_1_0", "Bass_Wobble_Fm_140_Wavetable"}, true));
        EXPECT_TRUE (store.set ({"Midnight Drive_Am_120_1_0", "Vox_Chop_Am"}, true));
        EXPECT_TRUE (store.set ({packU, kickU}, true));
        EXPECT_TRUE (store.set ({"Midnight Drive_Am_120_1_0", "Vox_Chop_Am"}, true)) << "twice is once";
        EXPECT_TRUE (store.set ({"Midnight Drive_Am_120_1_0", "Bass_Wobble_Fm_140_Wavetable"}, false));
        EXPECT_TRUE (store.set ({"Nowhere", "Nothing"}, false)) << "unstarring what is not starred";
    }

    const FavouritesStore reopened (file);
    // Bass_Wobble was added first and removed again, Vox_Chop was set twice but is listed once,
    // and the order of adding is kept.
    const std::vector<Favourite> expected {{"Midnight Drive_Am_120_1_0", "Vox_Chop_Am"}, {packU, kickU}};
    EXPECT_EQ (reopened.getAll(), expected);

    // Reads the file without the store, which pins the format itself: a numeric version and a list
    // under "favourites".
    const auto written = juce::JSON::parse (file);
    EXPECT_EQ (static_cast<int> (written["version"]), 1);
    EXPECT_EQ (written["favourites"].size(), 2);
    EXPECT_EQ (reopened.toVar()[1]["packId"].toString(), packU);
    EXPECT_EQ (reopened.toVar()[1]["element"].toString(), kickU);
}

TEST (FavouritesStore, CorruptOrForeignFilesAreIgnoredWithALogLineAndReplacedByTheNextChange)
{
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // Each of these makes the store ignore the file as a whole, even where part of it could be
    // read. The last one is well-formed, but its single name already takes up maxFileBytes.
    const Case cases[] = {
        {"not JSON", "{\"version\": 1, \"favourites\": ["},
        {"an array", "[1, 2]"},
        {"a newer version", R"({"version": 2, "favourites": []})"},
        {"a version as text", R"({"version": "1", "favourites": []})"},
        {"no list", R"({"version": 1, "favourites": {"packId": "P"}})"},
        {"not UTF-8", fileWith ({entry ("P\xff", "E")})},
        {"deep nesting", std::string (100000, '[')},
        {"too large", fileWith ({entry ("P", std::string (FavouritesStore::maxFileBytes, 'x'))})},
    };

    for (const auto& c : cases)
    {
        const auto file = favouritesFileIn ("corrupt");
        writeBytes (file, c.bytes);
        // The log is shared by the tests of this process, so only text after this point may count
        // for the current case.
        const auto logBefore = testing_utilities::loggedText().length();
        {
            FavouritesStore store (file);
            EXPECT_TRUE (store.getAll().empty()) << c.what;
            const auto logged = testing_utilities::loggedText().substring (logBefore);
            EXPECT_TRUE (logged.contains ("[FAVOURITES] ignored " + file.getFullPathName()))
                << c.what << ": " << logged;
            // An ignored file does not block the store: the next change is accepted and overwrites
            // the bad content, which the reopened store below confirms.
            EXPECT_TRUE (store.set ({"P", "E"}, true)) << c.what;
        }
        EXPECT_EQ (FavouritesStore (file).getAll(), (std::vector<Favourite> {{"P", "E"}})) << c.what;
    }
}

TEST (FavouritesStore, MalformedRepeatedAndOverlongEntriesAreSkippedOneByOne)
{
    const auto file = favouritesFileIn ("entries");
    // One byte over the limit for a name.
    const std::string overlong (FavouritesStore::maxNameBytes + 1, 'n');
    writeBytes (file,
                fileWith ({entry ("A", "1"), R"({"packId": 5, "element": "2"})", R"({"packId": "A"})", entry ("", "3"),
                           entry ("A", overlong), entry ("A", "1"), R"("text")", entry ("B", "4")}));
    const FavouritesStore store (file);
    EXPECT_EQ (store.getAll(), (std::vector<Favourite> {{"A", "1"}, {"B", "4"}}));
    // The six are the numeric packId, the missing element, the empty packId, the overlong element,
    // the second A/1 and the bare string. A repeated entry counts as skipped too.
    EXPECT_TRUE (testing_utilities::loggedText().contains ("[FAVOURITES] skipped 6 malformed"));
}

TEST (FavouritesStore, ChangesPastTheBoundsAreRefused)
{
    const auto file = favouritesFileIn ("bounds");
    // A name of exactly maxNameBytes is still accepted; one more character is refused.
    const juce::String longest = juce::String::repeatedString ("n", FavouritesStore::maxNameBytes);
    {
        FavouritesStore store (file);
        EXPECT_FALSE (store.set ({"", "E"}, true));
        EXPECT_FALSE (store.set ({"P", ""}, true));
        EXPECT_FALSE (store.set ({"P", longest + "n"}, true));
        EXPECT_TRUE (store.set ({"P", longest}, true));
        // Multi-byte characters count by their UTF-8 bytes.
        EXPECT_FALSE (store.set ({"P", juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xbc"), 513)}, true));
        // Only the longest permitted name went in. The 513 two-byte characters came to 1026 bytes
        // and were refused, although their character count is far lower.
        EXPECT_EQ (store.getAll().size(), 1u);
    }

    // A full list takes nothing more, but still lets go of what it holds.
    std::vector<std::string> entries;
    // Ten entries more than the list may hold. Loading keeps the first maxFavourites of them
    // instead of ignoring the file.
    for (size_t i = 0; i < FavouritesStore::maxFavourites + 10; ++i)
        entries.push_back (entry ("P", std::to_string (i)));
    writeBytes (file, fileWith (entries));
    {
        FavouritesStore store (file);
        ASSERT_EQ (store.getAll().size(), FavouritesStore::maxFavourites);
        EXPECT_FALSE (store.set ({"P", "one more"}, true));
        // Removing one entry makes room for exactly the addition that was refused just before.
        EXPECT_TRUE (store.set ({"P", "0"}, false));
        EXPECT_TRUE (store.set ({"P", "one more"}, true));
    }
}

TEST (FavouritesStore, TheFileNeverGrowsPastItsSizeBound)
{
    // Names of 500 "ü": 1000 bytes of UTF-8, written back as 3000 characters of escapes. A
    // file of them fits the bound as it is but not once written back, so loading keeps only
    // what will fit.
    const auto file = favouritesFileIn ("size");
    std::string name;
    for (int i = 0; i < 500; ++i)
        name += "\xc3\xbc";
    std::vector<std::string> entries;
    // The number in front keeps the 900 names distinct; equal ones would be skipped as repeats and
    // the size bound would not be reached.
    for (int i = 0; i < 900; ++i)
        entries.push_back (entry ("P", std::to_string (i) + name));
    writeBytes (file, fileWith (entries));
    // Above the bound the file would be ignored whole, and the trimming during loading would not
    // be tested.
    ASSERT_LT (file.getSize(), static_cast<juce::int64> (FavouritesStore::maxFileBytes));

    FavouritesStore store (file);
    const auto kept = store.getAll().size();
    // Each character becomes a six-character escape, so an entry takes a little over 3000
    // characters when written. 300 to 350 of them come to roughly a million.
    EXPECT_GT (kept, 300u);
    EXPECT_LT (kept, 350u);
    EXPECT_TRUE (
        testing_utilities::loggedText().contains ("[FAVOURITES] dropped the last " + juce::String (900 - kept)));

    // Full to the bound: nothing more goes in, but a removal always does.
    while (store.set ({"P", juce::String (store.getAll().size()) + "x"}, true))
        ;
    // The loop above stopped when even a name of a few characters no longer fitted, so one that
    // needs 3000 cannot. Its names come from the list's size, which grows with each success, so
    // none repeats.
    EXPECT_FALSE (store.set ({"P", juce::String::fromUTF8 (name.c_str())}, true));
    EXPECT_TRUE (store.set (store.getAll().front(), false));
    // The size on disk means something only once pending changes are written.
    store.flush();
    EXPECT_LE (file.getSize(), static_cast<juce::int64> (FavouritesStore::maxFileBytes));
    EXPECT_EQ (FavouritesStore (file).getAll(), store.getAll()) << "what was written reads back whole";
}

// Hard links and inode numbers: POSIX. On Windows the replacement is checked by the platform layer's file tests.
#if ! defined(_WIN32)
TEST (FavouritesStore, EachWriteReplacesTheFileWholeAndLeavesNothingBehind)
{
    const auto file = favouritesFileIn ("atomic");
    FavouritesStore store (file);
    store.set ({"P", "first"}, true);
    // The file has to exist before it can be linked.
    store.flush();

    // A hard link keeps the old file: a replace by rename leaves it as it was, a write in place
    // would change it under a reader.
    const auto link = file.getSiblingFile ("old.json");
    ASSERT_EQ (::link (file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto before = link.loadFileAsString();

    // Changes in quick succession may not leave an older list on disk: the first entry and these
    // 50 make the 51 expected below.
    for (int i = 0; i < 50; ++i)
        store.set ({"P", "quick " + juce::String (i)}, true);
    store.flush();

    EXPECT_EQ (link.loadFileAsString(), before);
    EXPECT_NE (inodeOf (file), inodeOf (link));
    EXPECT_EQ (FavouritesStore (file).getAll().size(), 51u) << "the last change is the one on disk";
    // The two are favourites.json and the link old.json.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2)
        << "no temporary file is left";
}
#endif

TEST (FavouritesStore, AFailedWriteIsLoggedAndKeepsTheListInMemory)
{
    const auto folder = testing_utilities::freshFolder ("unwritable");
    // The store's folder is a regular file, so no write can succeed.
    folder.getChildFile ("VorlaPluginBeta").replaceWithText ("not a folder");
    FavouritesStore store (folder.getChildFile ("VorlaPluginBeta/favourites.json"));
    // The result tells that the list took the change, not that it was written: it is true even
    // though this write must fail.
    EXPECT_TRUE (store.set ({"P", "E"}, true));
    // Makes the failed attempt happen before the log is searched for it.
    store.flush();
    EXPECT_EQ (store.getAll().size(), 1u);
    EXPECT_TRUE (testing_utilities::loggedText().contains ("[FAVOURITES] could not write"));
}
