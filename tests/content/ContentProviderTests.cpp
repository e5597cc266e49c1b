#include "content/LocalContentProvider.h"
#include "library/IndexCacheFile.h"
#include "library/LibraryFeedJson.h"
#include "library/LibraryJson.h"
#include "library/LibraryScanner.h"
#include "platform/FileStamp.h"
#include "support/PathText.h"
#include "tests/TestUtilities.h"
#include "tests/content/ContentFixture.h"

#include <gtest/gtest.h>

namespace
{
std::string utf8 (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

std::string bodyOf (const web::Resource& resource)
{
    return {reinterpret_cast<const char*> (resource.data.data()), resource.data.size()};
}

struct LocalContentProviderTest : ::testing::Test
{
    content_fixture::Tree tree = content_fixture::createTree (testing_utilities::freshFolder ("provider"));
    alc::LocalContentProvider provider {utf8 (tree.library)};
};
} // namespace

TEST_F (LocalContentProviderTest, ServesListedCoversAndRendersWholeWithTheirMimeType)
{
    struct Case
    {
        juce::File file;
        bool isCover;
        const char* mimeType;
    };
    const auto check = [this] (const Case& c)
    {
        SCOPED_TRACE (c.file.getFullPathName());
        const auto listed = c.isCover ? provider.getCover (utf8 (c.file)) : provider.getAudio (utf8 (c.file));
        ASSERT_TRUE (listed.has_value());
        EXPECT_EQ (bodyOf (*listed), testing_utilities::readBytes (c.file));
        EXPECT_EQ (listed->mimeType, c.mimeType);

        // Each route answers only its own kind: a cover is no audio and a render no cover.
        EXPECT_FALSE ((c.isCover ? provider.getAudio (utf8 (c.file)) : provider.getCover (utf8 (c.file))).has_value());
    };

    for (const auto& c : {Case {tree.cover, true, "image/png"}, Case {tree.render, false, "audio/ogg"},
                          Case {tree.plusNamedRender, false, "audio/ogg"}})
        check (c);

    // A pack linked in from another folder is listed like any other, so it is served too.
    if (const auto why = content_fixture::whyLinksAreMissing (tree.linksMade))
        GTEST_SKIP() << "the linked pack's files: " << *why;
    for (const auto& c : {Case {tree.linkedCover, true, "image/jpeg"}, Case {tree.linkedRender, false, "audio/ogg"}})
        check (c);
}

TEST_F (LocalContentProviderTest, AnswersNothingTheLibraryDoesNotListOrThatIsNoRegularFile)
{
    const std::string paths[] = {
        utf8 (tree.pack.getChildFile ("missing.png")),
        utf8 (tree.pack),
        "",
        "cover.png",
        "Midnight Drive_Am_120_1_0/Midnight Drive_Am_120_1_0_Cover/cover.png",
        "~/cover.png",
        utf8 (tree.library) + "/../Outside/secret.png",
        utf8 (tree.pack) + "/../../Outside/secret.png",
        utf8 (tree.outside.getChildFile ("secret.png")),
        utf8 (tree.libraryLookalike.getChildFile ("secret.png")),
        utf8 (tree.pack.getChildFile ("escape.png")),
        utf8 (tree.library.getChildFile ("Linked Outside/secret.ogg")),
        "/etc/passwd",
        // Inside the library, but not what the scan lists.
        utf8 (tree.unlistedImage),
        utf8 (tree.unlistedAudio),
        utf8 (tree.library.getChildFile ("inner-link.png")),
        utf8 (tree.cover.getSiblingFile ("page.html")),
        utf8 (tree.cover.getSiblingFile ("vector.svg")),
        // A listed file by another spelling of its path, or through where a link leads.
        utf8 (tree.pack) + "/./Midnight Drive_Am_120_1_0_Cover/cover.png",
        utf8 (tree.pack) + "//Midnight Drive_Am_120_1_0_Cover/cover.png",
        utf8 (tree.pack) + "/Midnight Drive_Am_120_1_0_Cover/../Midnight Drive_Am_120_1_0_Cover/cover.png",
        utf8 (tree.base.getChildFile ("Other Disk/Neon Rain_Cm_133_1_0/Neon Rain_Cm_133_1_0_Cover/art.jpg")),
        // Listed, but a FIFO: refused at once instead of waiting for a writer.
        utf8 (tree.fifoRender),
    };

#if ! defined(_WIN32) // a Windows folder holds no FIFO
    ASSERT_TRUE (tree.fifoRender.exists());
#endif
    for (const auto& path : paths)
    {
        SCOPED_TRACE (path);
        EXPECT_FALSE (provider.getCover (path).has_value());
        EXPECT_FALSE (provider.getAudio (path).has_value());
    }
}

TEST_F (LocalContentProviderTest, ALibraryFolderReachedThroughALinkServesItsFilesByTheListedPath)
{
    const auto linkedRoot = tree.base.getChildFile ("Library Link");
    const auto linked = content_fixture::makeLink (tree.library, linkedRoot);
    if (const auto why = content_fixture::whyLinksAreMissing (linked))
        GTEST_SKIP() << *why;
    ASSERT_TRUE (linked);

    alc::LocalContentProvider throughLink (utf8 (linkedRoot) + "/");
    const auto listedCover =
        linkedRoot.getChildFile ("Midnight Drive_Am_120_1_0/Midnight Drive_Am_120_1_0_Cover/cover.png");
    EXPECT_TRUE (throughLink.getCover (utf8 (listedCover)).has_value());
    EXPECT_FALSE (throughLink.getCover (utf8 (tree.cover)).has_value())
        << "the library lists the path through the link";
    EXPECT_FALSE (throughLink.getCover (utf8 (linkedRoot.getChildFile ("../Outside/secret.png"))).has_value());
    EXPECT_EQ (throughLink.getLibraryPath(), utf8 (linkedRoot) + "/");
}

TEST_F (LocalContentProviderTest, KeepsEachPublishedViewAndPublishesWhatARescanFinds)
{
    // A pack created after the index appears only in the index a rescan publishes; the
    // snapshot taken before stays as it was, for whoever still reads it.
    const auto isReady = [this] { return provider.getLibraryStatus().state == alc::LibraryStatus::State::ready; };
    ASSERT_NE (provider.getLibrary(), nullptr);
    ASSERT_TRUE (testing_utilities::pumpUntil (isReady));
    const auto before = provider.getCurrentLibrary();
    EXPECT_EQ (before->json(), alc::libraryToJson (alc::scanLibrary (utf8 (tree.library))));
    const auto packsBefore = before->library.packs.size();
    const auto revisionBefore = provider.getLibraryStatus().revision;

    const auto newPack = tree.library.getChildFile ("Solar Flare_Dm_145_1_0");
    newPack.getChildFile ("Solar Flare_Dm_145_1_0_alc").createDirectory();
    newPack.getChildFile ("Solar Flare_Dm_145_1_0_alc/Pad_Warm_Dm_145_Serum.alc").replaceWithText ("alc clip");
    const auto expected = alc::libraryToJson (alc::scanLibrary (utf8 (tree.library)));
    ASSERT_NE (expected, before->json()) << "the fixture's second pack must change the library";

    provider.rescanLibrary();
    ASSERT_TRUE (testing_utilities::pumpUntil ([&] { return provider.getCurrentLibrary() != before; }));

    const auto after = provider.getCurrentLibrary();
    EXPECT_EQ (after->json(), expected);
    EXPECT_EQ (before->library.packs.size(), packsBefore);
    EXPECT_EQ (provider.getLibraryStatus().revision, revisionBefore + 1);

    // Nothing changed: the rescan ends without a new revision, so the page keeps what it has.
    provider.rescanLibrary();
    ASSERT_TRUE (testing_utilities::pumpUntil (isReady));
    EXPECT_EQ (provider.getLibraryStatus().revision, revisionBefore + 1);
    EXPECT_EQ (provider.getCurrentLibrary()->json(), after->json());

    // A pack folder whose time changed is read again, and reads as it did: published, but no news.
    const auto lastPublished = provider.getCurrentLibrary();
    ASSERT_TRUE (
        alc::platform::setModificationTime (newPack, juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
    provider.rescanLibrary();
    ASSERT_TRUE (testing_utilities::pumpUntil (isReady));
    EXPECT_NE (provider.getCurrentLibrary(), lastPublished);
    EXPECT_EQ (provider.getLibraryStatus().revision, revisionBefore + 1);
    EXPECT_EQ (provider.getCurrentLibrary()->json(), after->json());
}

TEST_F (LocalContentProviderTest, ANewProviderShowsTheIndexKeptOnDiskThenWhatItsScanFinds)
{
    // A folder of its own: the fixture's provider on its folder would share the indexer of both
    // sessions and keep it, and its index, alive between them.
    const auto own = content_fixture::createTree (testing_utilities::freshFolder ("kept between sessions")).library;
    {
        alc::LocalContentProvider first (utf8 (own));
        ASSERT_FALSE (first.getLibrary()->library.packs.empty());
        ASSERT_TRUE (testing_utilities::pumpUntil ([&] { return alc::indexCacheFile (utf8 (own)).existsAsFile(); }));
    }

    // The folder goes away between sessions: the next provider publishes the kept index (one
    // revision), then the failed scan's empty library (another), and says why it failed. The
    // first session's indexer ends in the background: on Windows a folder its watcher still
    // holds open cannot be removed until it has.
    ASSERT_TRUE (testing_utilities::pumpUntil ([&] { return own.deleteRecursively(); }));
    alc::LocalContentProvider next (utf8 (own));
    next.rescanLibrary();
    ASSERT_TRUE (testing_utilities::pumpUntil (
        [&] { return next.getLibraryStatus().state == alc::LibraryStatus::State::failed; }));

    const auto status = next.getLibraryStatus();
    EXPECT_EQ (status.revision, 2u);
    EXPECT_EQ (status.folder, alc::LibraryFolderState::missing);
    EXPECT_EQ (status.packsFound, 0u);
    EXPECT_TRUE (next.getCurrentLibrary()->library.packs.empty());
}

TEST_F (LocalContentProviderTest, AKeptIndexsPacksAndCoversComeFirstAndItsElementsWhenAskedForUnderTheSameRevision)
{
    const auto own = content_fixture::createTree (testing_utilities::freshFolder ("kept packs first"));
    std::string expectedJson;
    {
        alc::LocalContentProvider first (utf8 (own.library));
        expectedJson = first.getLibrary()->json();
        ASSERT_TRUE (
            testing_utilities::pumpUntil ([&] { return alc::indexCacheFile (utf8 (own.library)).existsAsFile(); }));
    }
    const auto expected = alc::scanLibrary (utf8 (own.library));

    {
        alc::LocalContentProvider next (utf8 (own.library));
        // The packs as the page reads them, and their covers; nothing else is listed yet.
        EXPECT_EQ (next.getLibraryPacksJson(), alc::libraryPacksToJson (expected));
        const auto cover = next.getCover (alc::pathText (utf8 (own.cover)));
        ASSERT_TRUE (cover.has_value());
        juce::MemoryBlock coverBytes;
        ASSERT_TRUE (own.cover.loadFileAsData (coverBytes));
        EXPECT_EQ (bodyOf (*cover),
                   std::string (static_cast<const char*> (coverBytes.getData()), coverBytes.getSize()));
        EXPECT_FALSE (next.getCover (alc::pathText (utf8 (own.unlistedImage))).has_value());
        EXPECT_EQ (next.getCurrentLibrary(), nullptr) << "the elements are read once asked for";
        EXPECT_EQ (next.getLibraryStatus().revision, 1u);
        EXPECT_EQ (next.getLibraryStatus().packsFound, expected.packs.size());

        // Asked for, they are the kept index's, under the revision its packs came with: a page reading
        // its elements in pages after the packs sees one index.
        EXPECT_EQ (next.getLibrary()->json(), expectedJson);
        EXPECT_EQ (next.getLibraryStatus().revision, 1u);
        EXPECT_EQ (next.getLibraryPacksJson(), alc::libraryPacksToJson (expected));
    }

    // A kept file whose packs read well but whose elements are refused (a render named for
    // another element): its packs were announced, so the scan's index comes under a new revision,
    // which tells a page that read them to read again.
    auto kept = alc::readIndexCache (utf8 (own.library));
    ASSERT_TRUE (kept.has_value());
    auto& renders = kept->library.packs.front().elements.front().renders;
    ASSERT_FALSE (renders.empty());
    auto& renderPath = renders.begin()->second;
    renderPath.insert (renderPath.find_last_of ("/\\") + 1, "Other");
    ASSERT_TRUE (alc::writeIndexCache (utf8 (own.library), *kept));
    {
        alc::LocalContentProvider third (utf8 (own.library));
        EXPECT_EQ (third.getLibraryPacksJson(), alc::libraryPacksToJson (expected));
        EXPECT_EQ (third.getLibraryStatus().revision, 1u);
        EXPECT_EQ (third.getLibrary()->json(), expectedJson);
        EXPECT_EQ (third.getLibraryStatus().revision, 2u);
    }
}

// Depends on the library scanner's naming rules: the pack and clip names follow them plainly,
// so any correct scanner reads one pack with one element per pack here.
TEST_F (LocalContentProviderTest, ScannerDependent_IndexesAtFirstUseNotAtConstruction)
{
    const auto addPack = [] (const juce::File& library, const juce::String& packName, const juce::String& clipName)
    {
        const auto clips = library.getChildFile (packName).getChildFile (packName + "_alc");
        clips.createDirectory();
        clips.getChildFile (clipName).replaceWithText ("alc clip");
    };

    if (alc::scanLibrary (utf8 (tree.library)).packs.empty())
        GTEST_SKIP() << "the library scanner reads no pack from the fixture yet (placeholder scanner)";

    // A processor makes a provider for its default folder at once: that alone reads nothing.
    const auto late = tree.base.getChildFile ("Late Library");
    alc::LocalContentProvider lateProvider (utf8 (late));
    addPack (late, "Midnight Drive_Am_120_1_0", "Bass_Wobble_Fm_140_Wavetable.alc");
    EXPECT_EQ (lateProvider.getLibrary()->library.packs.size(), 1u);
}

TEST_F (LocalContentProviderTest, ReadsAudioWithItsOwnFormats)
{
    const auto wav = tree.pack.getChildFile ("tone.wav");
    {
        juce::AudioBuffer<float> buffer (2, 480);
        buffer.clear();
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (wav.createOutputStream().release(), 48000.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    const auto reader = provider.createReaderFor (utf8 (wav));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->lengthInSamples, 480);

    EXPECT_EQ (provider.createReaderFor (utf8 (tree.cover)), nullptr);
    EXPECT_EQ (provider.createReaderFor (utf8 (tree.pack.getChildFile ("missing.wav"))), nullptr);
    EXPECT_EQ (provider.createReaderFor (utf8 (tree.fifoRender)), nullptr) << "never waits on a FIFO";
    EXPECT_EQ (provider.createReaderFor (utf8 (tree.pack)), nullptr);
}
