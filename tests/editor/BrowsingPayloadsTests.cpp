/*
 * Checks how JSON sent by the page becomes typed values: a payload of the wrong shape gives an
 * empty optional, with no conversion or default in its place.
 */
#include "editor/BrowsingPayloads.h"

#include <gtest/gtest.h>

using namespace alc::page;

namespace
{
// Goes through CharPointer_UTF8 because the element name below holds "ö" as two UTF-8 bytes.
juce::var parse (const char* json)
{
    return juce::JSON::parse (juce::String (juce::CharPointer_UTF8 (json)));
}
} // namespace

TEST (BrowsingPayloads, PreviewTempoIsAWholeNumber)
{
    // 145.0 is a double but whole, so it passes; 132.5 is not rounded, 1e300 does not fit an int,
    // and the text "133" is not converted.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {R"({"bpm": 133})", 133},
        {R"({"bpm": 145.0})", 145},
        {R"({"bpm": 128})", 128},
        {R"({"bpm": 132.5})", std::nullopt},
        {R"({"bpm": "133"})", std::nullopt},
        {R"({"bpm": true})", std::nullopt},
        {R"({"bpm": 1e300})", std::nullopt},
        {R"({"bpm": null})", std::nullopt},
        {R"({})", std::nullopt},
        {R"([133])", std::nullopt},
    };
    for (const auto& [json, expected] : cases)
        EXPECT_EQ (previewTempoFromPayload (parse (json)), expected) << json;
}

TEST (BrowsingPayloads, FavouriteChangeNeedsTwoTextsAndABoolean)
{
    const auto change = favouriteChangeFromPayload (
        parse ("{\"packId\": \"Midnight Drive_Am_120_1_0\", \"element\": \"Vox_Ch\xc3\xb6p\", \"favourite\": true}"));
    ASSERT_TRUE (change.has_value());
    EXPECT_EQ (change->favourite.packId, "Midnight Drive_Am_120_1_0");
    EXPECT_EQ (change->favourite.element, juce::String::fromUTF8 ("Vox_Ch\xc3\xb6p"));
    EXPECT_TRUE (change->isFavourite);

    // False is a valid change, distinct from a payload that is refused.
    EXPECT_FALSE (
        favouriteChangeFromPayload (parse (R"({"packId": "P", "element": "E", "favourite": false})"))->isFavourite);

    for (const auto* json : {R"({"packId": "P", "element": "E", "favourite": 1})", R"({"packId": "P", "element": "E"})",
                             R"({"packId": 5, "element": "E", "favourite": true})",
                             R"({"packId": "P", "element": ["E"], "favourite": true})", R"("text")"})
        EXPECT_FALSE (favouriteChangeFromPayload (parse (json)).has_value()) << json;
}
