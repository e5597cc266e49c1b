// The library index kept on disk: its bytes, what is refused, and where the file lives.

#include "library/IndexCacheFile.h"
#include "library/LibraryFeedJson.h"
#include "library/LibraryJson.h"
#include "tests/TestUtilities.h"
#include "tests/library/LibraryFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Puts an index through the encoder, the decoders and the cache file, checking that what comes
// back is equal and that altered or foreign input is refused. indexedLibrary makes a real folder
// tree and scans it, so most tests start from an index the scanner itself produced, and
// expectSameIndex compares two of them in full. The encoding tests work on strings in memory. The
// file tests depend on XDG_CACHE_HOME outside Windows, and the last of them changes it for the
// whole process and then restores it.
const alc::ScanControl noControl;

/** A small library with every kind of entry the cache keeps, names that are not UTF-8 among them
    (non-ASCII ones on Windows). */
alc::LibraryIndex indexedLibrary (const juce::File& root)
{
    // Three elements with one project folder give clips directly in the _alc folder as well as one
    // inside a folder of its own.
    library_fixture::PackShape shape;
    shape.elements = 3;
    shape.projectFolders = 1;
    library_fixture::writeBigLibrary (root, 2, shape);

    const auto rootBytes = root.getFullPathName().toStdString();
#if defined(_WIN32)
    // Non-ASCII names, which Windows keeps as UTF-16 (the names there that are no UTF-8 text hold
    // unpaired surrogates, which Wine cannot store; the scanner's tests read those).
    const std::string e = "\xc3\xa9", n = "\xc3\xb1";
#else
    // Linux names are plain bytes. A lone 0xE9 or 0xF1 followed by an ASCII character is not valid
    // UTF-8, so the scanner meets names it cannot treat as text.
    const std::string e = "\xe9", n = "\xf1";
#endif
    // The id is also the start of the _alc and _Render folder names, so the odd byte turns up at
    // several levels of the paths.
    const auto id = "Caf" + e + "_Am_120_1_0";
    // Written by bytes because a juce::String holds Unicode text and could not carry the lone
    // bytes to the file system.
    library_fixture::makeTreeOfBytes (rootBytes, {
                                                     {id + "/_Genre_Nu_Disco.txt", ""},
                                                     {id + "/" + id + "_alc/Pi" + n + "o_Keys_Am_120.alc", ""},
                                                     {id + "/" + id + "_alc/Sub Project/Sub_Bass.alc", ""},
                                                     {id + "/" + id + "_Render/Pi" + n + "o_Keys_Am_120_98.ogg", ""},
                                                 });

    // These are expectations, not assertions: a fatal gtest assertion returns without a value,
    // which only a void function allows.
    auto result = alc::indexLibrary (rootBytes, noControl);
    EXPECT_EQ (result.failure, alc::ScanFailure::none);
    // Two packs from writeBigLibrary and the one made by bytes. A lower count means that the scan
    // dropped one.
    EXPECT_EQ (result.index.library.packs.size(), 3u);
    // The index is a member of a local, which a plain return would copy, so the move is spelled
    // out.
    return std::move (result.index);
}

// Compares the packs through their full JSON document and the scan time and folder stamps
// directly. A fatal assertion in here leaves only this helper; the calling test carries on.
void expectSameIndex (const alc::LibraryIndex& actual, const alc::LibraryIndex& expected)
{
    EXPECT_EQ (alc::libraryToJson (actual.library), alc::libraryToJson (expected.library));
    EXPECT_EQ (actual.scannedAtNs, expected.scannedAtNs);
    // The sizes must agree before the loops, which use the index of one side on both.
    ASSERT_EQ (actual.stamps.size(), expected.stamps.size());

    for (std::size_t i = 0; i < actual.stamps.size(); ++i)
    {
        EXPECT_EQ (actual.stamps[i].folderName, expected.stamps[i].folderName);
        EXPECT_EQ (actual.stamps[i].modifiedNs, expected.stamps[i].modifiedNs);
        ASSERT_EQ (actual.stamps[i].subfolders.size(), expected.stamps[i].subfolders.size());
        for (std::size_t s = 0; s < actual.stamps[i].subfolders.size(); ++s)
        {
            EXPECT_EQ (actual.stamps[i].subfolders[s].relativePath, expected.stamps[i].subfolders[s].relativePath);
            EXPECT_EQ (actual.stamps[i].subfolders[s].modifiedNs, expected.stamps[i].subfolders[s].modifiedNs);
        }
    }
}

TEST (IndexCacheFile, RoundTripKeepsTheIndexExactly)
{
    const auto root = testing_utilities::freshFolder ("cache-round-trip");
    const auto index = indexedLibrary (root);

    const auto bytes = alc::encodeIndexCache (index);
    // An empty string is how the encoder refuses an index, so this tells a refusal from a failure
    // to decode.
    ASSERT_FALSE (bytes.empty());

    const auto decoded = alc::decodeIndexCache (bytes, index.library.rootPath);
    ASSERT_TRUE (decoded.has_value());
    expectSameIndex (*decoded, index);

    // The packs alone, read without their elements, are the same packs in the same order and
    // serve the same packs feed.
    const auto packs = alc::decodeIndexCachePacks (bytes, index.library.rootPath);
    ASSERT_TRUE (packs.has_value());
    // The packs were read without their elements, so their number has to come from elementCounts.
    // The one-argument call counts the elements of the full library instead.
    EXPECT_EQ (alc::libraryPacksToJson (packs->library, packs->elementCounts), alc::libraryPacksToJson (index.library));
    for (const auto& pack : packs->library.packs)
        EXPECT_TRUE (pack.elements.empty());

        // A root that is no UTF-8 text is kept by its bytes too: Latin-1 on Linux, an unpaired
        // surrogate (U+DCE8) on Windows.
#if defined(_WIN32)
    const std::string eGrave = "\xed\xb3\xa8";
#else
    const std::string eGrave = "\xe8";
#endif
    // Only the root is set, so this also shows that an index with no packs and no stamps can be
    // encoded and decoded. The test never creates the folder.
    alc::LibraryIndex oddRoot;
    oddRoot.library.rootPath = root.getChildFile ("Biblioth").getFullPathName().toStdString() + eGrave + "que";
    const auto oddRootBytes = alc::encodeIndexCache (oddRoot);
    ASSERT_FALSE (oddRootBytes.empty());
    EXPECT_TRUE (alc::decodeIndexCache (oddRootBytes, oddRoot.library.rootPath).has_value());
}

TEST (IndexCacheFile, RefusesWhatIsNotThisRootsIndexOfThisVersion)
{
    const auto root = testing_utilities::freshFolder ("cache-refused");
    const auto index = indexedLibrary (root);
    const auto rootBytes = index.library.rootPath;
    const auto bytes = alc::encodeIndexCache (index);
    // The cases below cut at 8, 12 and half of the bytes; a very short encoding would make these
    // cuts fall together.
    ASSERT_GT (bytes.size(), 100u);

    // Changes one byte in a copy, so the length stays right and only the content is wrong. Offset
    // 0 is in the eight bytes of magic and offset 8 is where the version follows. The half-way
    // case flips a single bit with 0x20, which gives a different byte whatever was there.
    const auto changed = [&bytes] (std::size_t offset, char value)
    {
        auto copy = bytes;
        copy[offset] = value;
        return copy;
    };

    const struct
    {
        const char* what;
        std::string bytes;
        // The root handed to the decoder. It must equal the stored one as text, so even a trailing
        // separator is a mismatch.
        std::string root;
    } cases[] = {
        {"empty", {}, rootBytes},
        {"magic only", bytes.substr (0, 8), rootBytes},
        {"truncated in the header", bytes.substr (0, 12), rootBytes},
        {"truncated in a pack", bytes.substr (0, bytes.size() / 2), rootBytes},
        {"truncated by one byte", bytes.substr (0, bytes.size() - 1), rootBytes},
        {"one byte more", bytes + '\0', rootBytes},
        {"a byte of a pack changed", changed (bytes.size() / 2, static_cast<char> (bytes[bytes.size() / 2] ^ 0x20)),
         rootBytes},
        {"another magic", changed (0, 'v'), rootBytes},
        {"another version", changed (8, static_cast<char> (alc::indexCacheVersion + 1)), rootBytes},
        {"another root", bytes, rootBytes + "-other"},
        {"the root with a trailing separator", bytes, rootBytes + "/"},
    };

    for (const auto& c : cases)
    {
        // Both decoders face the same cases, so reading the packs alone may not be more lenient
        // than reading everything.
        EXPECT_FALSE (alc::decodeIndexCache (c.bytes, c.root).has_value()) << c.what;
        EXPECT_FALSE (alc::decodeIndexCachePacks (c.bytes, c.root).has_value()) << c.what;
    }
}

TEST (IndexCacheFile, KeepsOnlyPathsWhereTheScannerPutsThem)
{
    const auto root = testing_utilities::freshFolder ("cache-paths");
    const auto index = indexedLibrary (root);

    // One broken rule each: a clip outside the library, a cover path that climbs with "..", a
    // render elsewhere, a stamped subfolder outside its pack, and one stamp too few.
    const std::function<void (alc::LibraryIndex&)> changes[] = {
        [] (alc::LibraryIndex& i) { i.library.packs[0].elements[0].alcPath = "/etc/passwd"; },
        [] (alc::LibraryIndex& i) { i.library.packs[0].coverPath += "/../../x.png"; },
        [] (alc::LibraryIndex& i) { i.library.packs[1].elements[0].renders.begin()->second = "/tmp/x.ogg"; },
        [] (alc::LibraryIndex& i) { i.stamps[0].subfolders[0].relativePath = "../elsewhere"; },
        [] (alc::LibraryIndex& i) { i.stamps.pop_back(); },
    };

    for (const auto& change : changes)
    {
        // A fresh copy each time, so a refusal can come only from the change just made.
        auto changed = index;
        change (changed);
        EXPECT_TRUE (alc::encodeIndexCache (changed).empty());
    }
}

TEST (IndexCacheFile, FileLivesInTheUsersCacheFolderAndIsReplacedWhenDamaged)
{
    const auto root = testing_utilities::freshFolder ("cache-file");
    const auto index = indexedLibrary (root);
    const auto rootBytes = index.library.rootPath;

    const auto file = alc::indexCacheFile (rootBytes);
#if defined(_WIN32)
    // The local application data as the shell names it, whatever XDG_CACHE_HOME says (the test
    // main sets it on every platform).
    const auto cacheHome = juce::File::getSpecialLocation (juce::File::windowsLocalAppData);
#else
    const auto cacheHome = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {}));
#endif
    EXPECT_EQ (file.getParentDirectory(), cacheHome.getChildFile ("VorlaPluginBeta/library-index"));
    // Another root gets another file, so two libraries do not overwrite each other's index.
    EXPECT_NE (alc::indexCacheFile (rootBytes + "2"), file);

    // On Windows that folder is the (scratch) profile's own, where an earlier run may have kept
    // this fixture's index.
    file.deleteFile();
    EXPECT_FALSE (alc::readIndexCache (rootBytes).has_value());

    ASSERT_TRUE (alc::writeIndexCache (rootBytes, index));
    const auto read = alc::readIndexCache (rootBytes);
    ASSERT_TRUE (read.has_value());
    expectSameIndex (*read, index);

    // Text without the magic stands for damage. Reading it gives no index and leaves a log line
    // with the file's path.
    ASSERT_TRUE (file.replaceWithText ("not an index"));
    EXPECT_FALSE (alc::readIndexCache (rootBytes).has_value());
    EXPECT_TRUE (testing_utilities::loggedText().contains ("ignored " + file.getFullPathName()));

    // The index carries its own root, so it cannot be stored under a different one.
    EXPECT_FALSE (alc::writeIndexCache (rootBytes + "2", index));
    ASSERT_TRUE (alc::writeIndexCache (rootBytes, index));
    EXPECT_TRUE (alc::readIndexCache (rootBytes).has_value());
}

// The XDG rules for the cache folder: Linux only (Windows asks the shell).
#if ! defined(_WIN32)
TEST (IndexCacheFile, WithoutAnAbsoluteUtf8CacheHomeTheFileIsInDotCache)
{
    // Read before the first change, since the variable belongs to the whole process and other
    // tests use it. The checks below are not fatal, so the restore at the end is reached even when
    // one fails.
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
    const auto expected = testing_utilities::testHome().getChildFile (".cache/VorlaPluginBeta/library-index");

    // A relative path, an empty value, and an absolute path whose last byte is not UTF-8: each
    // falls back to the home folder.
    for (const char* setting : {"relative/cache", "", "/tmp/caf\xe9"})
    {
        ::setenv ("XDG_CACHE_HOME", setting, 1);
        EXPECT_EQ (alc::indexCacheFile ("/music").getParentDirectory(), expected) << setting;
    }
    ::unsetenv ("XDG_CACHE_HOME");
    EXPECT_EQ (alc::indexCacheFile ("/music").getParentDirectory(), expected) << "(unset)";

    ::setenv ("XDG_CACHE_HOME", saved.toRawUTF8(), 1);
}
#endif

} // namespace
