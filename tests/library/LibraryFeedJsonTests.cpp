// The packs feed: the full document's packs, field for field, without their elements.

#include "library/LibraryFeedJson.h"
#include "library/LibraryJson.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
juce::var parse (const std::string& json)
{
    juce::var result;
    EXPECT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (json.data(), (int) json.size()), result).wasOk()) << json;
    return result;
}

alc::Pack pack (std::string id, std::string name, std::size_t elementCount)
{
    alc::Pack p;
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
    night.checkedBy = "QA\\Desk";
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

    EXPECT_EQ (feed["rootPath"], full["rootPath"]);
    const auto* fullPacks = full["packs"].getArray();
    const auto* feedPacks = feed["packs"].getArray();
    ASSERT_NE (feedPacks, nullptr);
    ASSERT_EQ (feedPacks->size(), fullPacks->size());

    for (int i = 0; i < fullPacks->size(); ++i)
    {
        const auto& expected = fullPacks->getReference (i);
        const auto& actual = feedPacks->getReference (i);
        for (const auto* field : {"id", "name", "key", "bpm", "version", "author", "checkedBy", "genre", "coverPath"})
            EXPECT_EQ (actual[field], expected[field]) << "pack " << i << " field " << field;

        EXPECT_FALSE (actual.hasProperty ("elements")) << "pack " << i;
        EXPECT_TRUE (actual["elementCount"].isInt() || actual["elementCount"].isInt64());
        EXPECT_EQ (static_cast<int> (actual["elementCount"]), expected["elements"].getArray()->size()) << "pack " << i;
    }
    EXPECT_TRUE (feedPacks->getReference (2)["key"].isVoid());
}

TEST (LibraryFeedJson, AnEmptyLibraryHasAnEmptyPackArray)
{
    alc::Library library;
    library.rootPath = "/no/such/folder";
    const auto feed = parse (alc::libraryPacksToJson (library));
    EXPECT_EQ (feed["rootPath"].toString(), "/no/such/folder");
    ASSERT_TRUE (feed["packs"].isArray());
    EXPECT_EQ (feed["packs"].getArray()->size(), 0);
}
