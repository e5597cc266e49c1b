#include "support/PathText.h"
#include "support/Utf8.h"
#include "support/WideNames.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

TEST (WideNames, EveryWideNameBecomesBytesThatGiveItBackThroughThePathText)
{
    struct Case
    {
        std::u16string wide;
        std::string bytes;
    };

    const Case cases[] = {
        {u"C:\\Lumbra\\Library\\Bass.alc", "C:\\Lumbra\\Library\\Bass.alc"},
        {u"Caf\u00e9 G\u266fm \u65e5", "Caf\xc3\xa9 G\xe2\x99\xafm \xe6\x97\xa5"},
        {u"\U0001F3B5", "\xf0\x9f\x8e\xb5"}, // a surrogate pair is one code point
        {u"a"s + char16_t (0xd83c) + u"b", "a\xed\xa0\xbc"
                                           "b"},      // an unpaired high surrogate
        {u"a"s + char16_t (0xdf35), "a\xed\xbc\xb5"}, // an unpaired low surrogate
        {std::u16string {char16_t (0xdf35), char16_t (0xd83c)}, "\xed\xbc\xb5\xed\xa0\xbc"}, // low before high
    };

    for (const auto& c : cases)
    {
        const auto bytes = alc::bytesFromWideName (c.wide);
        EXPECT_EQ (bytes, c.bytes);
        EXPECT_EQ (alc::wideNameFromBytes (bytes), c.wide) << testing::PrintToString (c.bytes);

        // The page only ever sees well-formed text, and its text gives the name back.
        const auto text = alc::pathText (bytes);
        EXPECT_TRUE (alc::isValidUtf8 (text));
        const auto back = alc::pathBytes (text);
        ASSERT_TRUE (back.has_value());
        EXPECT_EQ (alc::wideNameFromBytes (*back), c.wide);
    }
}

TEST (WideNames, BytesThatNoWideNameGivesAreRefused)
{
    const std::string refused[] = {
        "Caf\xe9",                  // Latin-1, not UTF-8
        "\xc0\xaf",                 // overlong
        "\xf4\x90\x80\x80",         // past U+10FFFF
        "\xe2\x99",                 // cut short
        "\xed\xa0\xbc\xed\xbc\xb5", // a pair written as two surrogates: the 4-byte form names it
        "a\0b"s,                    // no Windows name holds NUL
    };

    for (const auto& bytes : refused)
        EXPECT_FALSE (alc::wideNameFromBytes (bytes).has_value()) << testing::PrintToString (bytes);
}
