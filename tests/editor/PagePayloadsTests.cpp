#include "editor/PagePayloads.h"

#include <gtest/gtest.h>

#include <limits>

using namespace alc::page;

namespace
{
juce::var parse (const char* json)
{
    return juce::JSON::parse (juce::String (juce::CharPointer_UTF8 (json)));
}
} // namespace

TEST (PagePayloads, PropertyNamesReadAsCStyleIntegers)
{
    const std::pair<const char*, std::int32_t> cases[] = {
        {"120", 120},   {"0120", 120},
        {"  133", 133}, {"+145", 145},
        {"-1", -1},     {"12abc", 12},
        {"abc", 0},     {"", 0},
        {"1e3", 1},     {"99999999999", std::numeric_limits<std::int32_t>::max()},
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (leadingInteger (text), expected) << "'" << text << "'";
}

TEST (PagePayloads, RendersObjectBecomesARenderMap)
{
    const auto map = renderMapFromPayload (
        parse (R"({"renders": {"145": "/p/c.ogg", "120": "/p/a.ogg", "0120": "/p/b.ogg", "abc": "/p/x.ogg"}})"));
    ASSERT_TRUE (map.has_value());
    EXPECT_EQ (*map, (alc::RenderMap {{0, "/p/x.ogg"}, {120, "/p/b.ogg"}, {145, "/p/c.ogg"}}))
        << "a later equal tempo replaces the earlier one";

    const auto unicode = renderMapFromPayload (parse ("{\"renders\": {\"120\": \"/m\xc3\xbcsic/\xe9\x9f\xb3.ogg\"}}"));
    ASSERT_TRUE (unicode.has_value());
    EXPECT_EQ (unicode->at (120), "/m\xc3\xbcsic/\xe9\x9f\xb3.ogg");

    EXPECT_TRUE (renderMapFromPayload (parse (R"({"renders": {}})"))->empty());
    EXPECT_FALSE (renderMapFromPayload (parse (R"({"renders": [1, 2]})")).has_value());
    EXPECT_FALSE (renderMapFromPayload (parse (R"({"renders": "120"})")).has_value());
    EXPECT_FALSE (renderMapFromPayload (parse (R"({})")).has_value());
    EXPECT_FALSE (renderMapFromPayload (juce::var (3)).has_value());
}

TEST (PagePayloads, VolumeIsLimitedAndDefaultsTo08WhenMissingOrNotAFiniteNumber)
{
    struct Case
    {
        const char* json;
        float expected;
    };

    for (const auto& c :
         {Case {R"({"volume": 0.25})", 0.25f}, Case {R"({"volume": 1.5})", 1.0f}, Case {R"({"volume": -2})", 0.0f},
          Case {R"({"volume": 1e300})", 1.0f}, Case {R"({"volume": -1e300})", 0.0f},
          Case {R"({"volume": "0.5"})", 0.5f}, Case {R"({"volume": "nan"})", 0.8f}, Case {R"({"volume": "inf"})", 0.8f},
          Case {R"({"volume": "-inf"})", 0.8f}, Case {R"({"volume": "1e999"})", 0.8f}, Case {R"({})", 0.8f}})
        EXPECT_FLOAT_EQ (volumeFromPayload (parse (c.json)), c.expected) << c.json;

    EXPECT_FLOAT_EQ (volumeFromPayload (juce::var()), 0.8f);
}

TEST (PagePayloads, PeaksAreNumbersWithNonFiniteValuesAsZero)
{
    const auto peaks =
        peaksToVar ({0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.25f});
    ASSERT_TRUE (peaks.isArray());
    ASSERT_EQ (peaks.size(), 4);
    EXPECT_DOUBLE_EQ ((double) peaks[0], 0.5);
    EXPECT_DOUBLE_EQ ((double) peaks[1], 0.0);
    EXPECT_DOUBLE_EQ ((double) peaks[2], 0.0);
    EXPECT_DOUBLE_EQ ((double) peaks[3], -0.25);
    EXPECT_EQ (juce::JSON::toString (peaksToVar ({}), true), "[]");
}

TEST (PagePayloads, OnlyWebAndMailAddressesMayBeOpened)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://vorla.example/help", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"mailto:support@example.com", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"/home/user/clip.alc", false},
        {"javascript:alert(1)", false},
        {"smb://server/share", false},
        {"https:", false},
        {"example.com", false},
    };

    for (const auto& [url, allowed] : cases)
        EXPECT_EQ (isOpenableExternalUrl (url), allowed) << url;
}
