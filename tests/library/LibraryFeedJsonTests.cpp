// The packs feed: the full document's packs, field for field, without their elements.

#include "library/LibraryFeedJson.h"
#include "library/LibraryJson.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
// Builds libraries in memory, serialises them and parses the text again with JUCE, so the checks
// are on JSON values rather than on layout. The pack and libraryOfPacks helpers give predictable
// ids, paths and element counts. The full document from libraryToJson is the reference: the packs
// feed must agree with it field by field, and the element pages put together must list the same
// elements. The reader of page ranges is tested by itself on plain text. No test touches the disk.
juce::var parse (const std::string& json)
{
    juce::var result;
    EXPECT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (json.data(), (int) json.size()), result).wasOk()) << json;
    return result;
}

// Fills what the tests need and leaves the other fields at their defaults, so a caller sets a key
// or an author only where it matters. The paths are text and name no real files.
alc::Pack pack (std::string id, std::string name, std::size_t elementCount)
{
    alc::Pack p;
    // The argument is emptied here, so the paths below are built from p.id.
    p.id = std::move (id);
    p.name = std::move (name);
    p.bpm = 120;
    p.version = "1.0";
    p.coverPath = "/lib/" + p.id + "/cover.png";
    for (std::size_t i = 0; i < elementCount; ++i)
    {
        alc::Element e;
        e.name = "Kick_" + std::to_string (i);
        e.alcPath = "/lib/" + p.id + "/" + e.name + ".alc";
        // Renders are keyed by tempo. For the first element of P0_120_1_0 this gives 120 and
        // /lib/P0_120_1_0/r/Kick_0_120.ogg.
        e.renders = {{120, "/lib/" + p.id + "/r/" + e.name + "_120.ogg"}};
        p.elements.push_back (e);
    }
    return p;
}
} // namespace

TEST (LibraryFeedJson, EveryPackOfTheFullDocumentWithItsElementCountInsteadOfItsElements)
{
    alc::Library library;
    library.rootPath = "/lib/Caf\xe9";

    auto night = pack ("Night_Fm_140_1_0", "Night", 3);
    night.key = "Fm";
    night.author = "Night \"Shift\"";
    // A quote here and a backslash in the next field must both be escaped to survive the parse.
    night.checkedBy = "QA\\Desk";
    // The three bytes are U+2028, a line separator in the middle of the text.
    night.genre = "Deep\xe2\x80\xa8House";
    library.packs = {
        night,
        // A name that is no UTF-8 (Latin-1 from an archive), the same path text in both.
        pack ("Caf\xe9_120_1_0", "Caf\xe9", 1),
        pack ("Empty_120_1_0", "Empty", 0),
        pack ("\xf0\x9f\x8e\xb9_120_1_0", "\xf0\x9f\x8e\xb9", 2),
    };

    const auto full = parse (alc::libraryToJson (library));
    const auto feed = parse (alc::libraryPacksToJson (library));

    // The root ends in a byte that is not UTF-8. Both documents have to turn it into the same
    // text, or a client could not match them.
    EXPECT_EQ (feed["rootPath"], full["rootPath"]);
    const auto* fullPacks = full["packs"].getArray();
    const auto* feedPacks = feed["packs"].getArray();
    ASSERT_NE (feedPacks, nullptr);
    // The loop below uses one index for both arrays, so their sizes must agree first.
    ASSERT_EQ (feedPacks->size(), fullPacks->size());

    for (int i = 0; i < fullPacks->size(); ++i)
    {
        const auto& expected = fullPacks->getReference (i);
        const auto& actual = feedPacks->getReference (i);
        for (const auto* field : {"id", "name", "key", "bpm", "version", "author", "checkedBy", "genre", "coverPath"})
            EXPECT_EQ (actual[field], expected[field]) << "pack " << i << " field " << field;

        EXPECT_FALSE (actual.hasProperty ("elements")) << "pack " << i;
        // The type is checked by itself because the cast below would also convert a number written
        // as a string.
        EXPECT_TRUE (actual["elementCount"].isInt() || actual["elementCount"].isInt64());
        EXPECT_EQ (static_cast<int> (actual["elementCount"]), expected["elements"].getArray()->size()) << "pack " << i;
    }
    // Pack 2 was given no key. A void value is what JUCE returns both for an absent property and
    // for null.
    EXPECT_TRUE (feedPacks->getReference (2)["key"].isVoid());
}

TEST (LibraryFeedJson, AnEmptyLibraryHasAnEmptyPackArray)
{
    alc::Library library;
    library.rootPath = "/no/such/folder";
    const auto feed = parse (alc::libraryPacksToJson (library));
    EXPECT_EQ (feed["rootPath"].toString(), "/no/such/folder");
    // getArray gives a null pointer for anything but an array, so this has to be fatal before the
    // next line.
    ASSERT_TRUE (feed["packs"].isArray());
    EXPECT_EQ (feed["packs"].getArray()->size(), 0);
}

namespace
{
// Pack i has the id P<i>_120_1_0, so an id in a page tells its position in the library.
alc::Library libraryOfPacks (const std::vector<std::size_t>& elementCounts)
{
    alc::Library library;
    library.rootPath = "/lib";
    for (std::size_t i = 0; i < elementCounts.size(); ++i)
        library.packs.push_back (
            pack ("P" + std::to_string (i) + "_120_1_0", "P" + std::to_string (i), elementCounts[i]));
    return library;
}

// Gives an element as one line of text. JUCE compares two object values by identity, so separately
// parsed ones would never be equal as they are.
std::string compact (const juce::var& value)
{
    return juce::JSON::toString (value, true).toStdString();
}
} // namespace

TEST (LibraryFeedJson, AnElementPageListsItsRunOfPacksClampedToThePacksThereAre)
{
    // The counts differ between neighbours and include a pack without elements, so a page shifted
    // by one pack shows up.
    const auto library = libraryOfPacks ({3, 0, 1, 2, 1});

    struct Case
    {
        alc::ElementPageRange range;
        std::vector<std::string> ids;
    };
    // With five packs, {3, 5} asks for packs 3 to 7 and gets 3 and 4. Starting at 5, one past the
    // last, is not an error and gives an empty list.
    const Case cases[] = {
        {{0, 2}, {"P0_120_1_0", "P1_120_1_0"}},
        {{1, 1}, {"P1_120_1_0"}},
        {{3, 5}, {"P3_120_1_0", "P4_120_1_0"}}, // the last, partial page
        {{4, 1000}, {"P4_120_1_0"}},
        {{5, 1}, {}},
        {{999999999, 1000}, {}},
    };

    for (const auto& c : cases)
    {
        const auto json = alc::libraryElementsToJson (library, c.range, 7);
        EXPECT_EQ (json.find ('\n'), std::string::npos) << "on one line";
        const auto page = parse (json);
        EXPECT_EQ (static_cast<juce::int64> (page["revision"]), 7);
        // The start is returned as it was asked for, even when it lies past the end.
        EXPECT_EQ (static_cast<juce::int64> (page["from"]), static_cast<juce::int64> (c.range.from));
        // The count is that of the whole library and not of the page, so a reader can tell when it
        // has everything.
        EXPECT_EQ (static_cast<int> (page["packCount"]), 5);
        const auto* packs = page["packs"].getArray();
        ASSERT_NE (packs, nullptr) << json;
        ASSERT_EQ (packs->size(), static_cast<int> (c.ids.size())) << json;
        for (int i = 0; i < packs->size(); ++i)
        {
            const auto& actual = packs->getReference (i);
            EXPECT_EQ (actual["id"].toString().toStdString(), c.ids[(std::size_t) i]);
            // Position i in the page is pack from + i in the library.
            const auto index = c.range.from + (std::size_t) i;
            ASSERT_TRUE (actual["elements"].isArray());
            EXPECT_EQ (actual["elements"].getArray()->size(), (int) library.packs[index].elements.size());
        }
    }

    const auto empty = parse (alc::libraryElementsToJson (alc::Library {}, {0, 10}, 0));
    EXPECT_EQ (static_cast<int> (empty["packCount"]), 0);
    ASSERT_TRUE (empty["packs"].isArray());
    EXPECT_EQ (empty["packs"].getArray()->size(), 0);
}

TEST (LibraryFeedJson, EveryPageTogetherGivesExactlyTheFullDocumentsElements)
{
    auto library = libraryOfPacks ({2, 0, 3, 1, 4, 2, 1});
    // Texts that need escaping or are no UTF-8, a missing key, renders of several tempos and a
    // project folder: each must read as the full document reads it.
    auto& odd = library.packs[2].elements[1];
    // The name joins a byte that is not UTF-8, quotes, a backslash and a control character.
    odd.name = "Caf\xe9 \"Loop\"\\\x01";
    odd.key = "G#m";
    odd.category = "Drums";
    odd.subcategory = "\xe2\x80\xa8";
    odd.device = "\xf0\x9f\x8e\xb9";
    odd.bpm = 96;
    odd.hasProjectFolder = true;
    odd.renders = {{120, "/lib/a_120.ogg"}, {133, "/lib/\xff_133.ogg"}, {145, "/lib/a_145.ogg"}};
    // An element with no renders at all must also read the same in both documents.
    library.packs[4].elements[0].renders.clear();

    const auto full = parse (alc::libraryToJson (library));
    const auto* fullPacks = full["packs"].getArray();
    ASSERT_NE (fullPacks, nullptr);

    // Seven packs make seven pages of 1, or pages of 3, 3 and 1, or a single page of 7.
    for (const std::size_t pageSize : {1u, 3u, 7u})
    {
        std::vector<std::string> fromPages, fromFull;
        for (std::size_t from = 0; from < library.packs.size(); from += pageSize)
        {
            const auto page = parse (alc::libraryElementsToJson (library, {from, pageSize}, 1));
            // The pack id goes in front of each element, so an element listed under the wrong pack
            // fails the comparison too. The order counts as well.
            for (const auto& p : *page["packs"].getArray())
                for (const auto& element : *p["elements"].getArray())
                    fromPages.push_back (p["id"].toString().toStdString() + " " + compact (element));
        }

        for (const auto& p : *fullPacks)
            for (const auto& element : *p["elements"].getArray())
                fromFull.push_back (p["id"].toString().toStdString() + " " + compact (element));

        EXPECT_EQ (fromPages, fromFull) << "pages of " << pageSize;
    }
}

TEST (LibraryFeedJson, AnElementPageRangeIsTwoWholeNumbersAndNothingElse)
{
    struct Case
    {
        const char* text;
        std::optional<std::pair<std::size_t, std::size_t>> range;
    };
    // The start may have up to nine digits, with leading zeros allowed, and the count runs from 1
    // to 1000. The twenty-digit start is 2^64 + 1, which would wrap to 1 in 64 bits if overflow
    // went unnoticed.
    const Case cases[] = {
        {"0/40.json", std::pair<std::size_t, std::size_t> {0, 40}},
        {"120/1.json", std::pair<std::size_t, std::size_t> {120, 1}},
        {"007/1000.json", std::pair<std::size_t, std::size_t> {7, 1000}},
        {"999999999/5.json", std::pair<std::size_t, std::size_t> {999999999, 5}},
        {"0/0.json", std::nullopt},
        {"0/1001.json", std::nullopt},
        {"-1/10.json", std::nullopt},
        {"+1/10.json", std::nullopt},
        {"1/-10.json", std::nullopt},
        {" 1/10.json", std::nullopt},
        {"1/10 .json", std::nullopt},
        {"1e3/10.json", std::nullopt},
        {"0x10/10.json", std::nullopt},
        {"1000000000/10.json", std::nullopt},
        {"18446744073709551617/10.json", std::nullopt},
        {"a/b.json", std::nullopt},
        {"1/10", std::nullopt},
        {"1/10.json.json", std::nullopt},
        {"1/2/3.json", std::nullopt},
        {"/10.json", std::nullopt},
        {"10/.json", std::nullopt},
        {"10.json", std::nullopt},
        {".json", std::nullopt},
        {"", std::nullopt},
        {"1/10.JSON", std::nullopt},
    };

    for (const auto& c : cases)
    {
        const auto range = alc::readElementPageRange (c.text);
        // Fatal, so that the expected range is read below only when there is one.
        ASSERT_EQ (range.has_value(), c.range.has_value()) << c.text;
        if (range.has_value())
        {
            EXPECT_EQ (range->from, c.range->first) << c.text;
            EXPECT_EQ (range->count, c.range->second) << c.text;
        }
    }
}
