/*
 * Checks UTF-8 validation and the reversible mapping between raw path bytes and well-formed text.
 * A path on disk may hold bytes that are not UTF-8; pathText turns them into escape characters and
 * pathBytes turns those back. The tests require that the round trip loses nothing and that two
 * different paths never end up as the same text.
 */
#include "support/PathText.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

TEST (Utf8, AcceptsWellFormedTextAndRefusesEveryMalformedKind)
{
    struct Case
    {
        std::string bytes;
        bool valid;
    };

    const Case cases[] = {
        {"", true},
        {"Bass Round Sub.alc", true},
        {"G\xe2\x99\xaf" "m \xe6\x97\xa5\xf0\x9f\x8e\xb5", true},
        {"\xf4\x8f\xbf\xbf", true},          // U+10FFFF
        {"Caf\xe9", false},                  // Latin-1
        {"\xc0\xaf", false},                 // overlong "/"
        {"\xe0\x80\xaf", false},             // overlong
        {"\xed\xa0\x80", false},             // surrogate
        {"\xf4\x90\x80\x80", false},         // past U+10FFFF
        {"\xe2\x99", false},                 // cut short
        {"\x80", false},                     // lone continuation
        {"\xff", false},
        {"a\0b"s, true},
    };

    for (const auto& c : cases)
        EXPECT_EQ (alc::isValidUtf8 (c.bytes), c.valid) << testing::PrintToString (c.bytes);
}

TEST (PathText, EveryByteStringHasWellFormedTextThatGivesTheSameBytesBack)
{
    // The fourth path already holds a character of the escape block, so it must itself be escaped
    // to come back unchanged.
    const std::string paths[] = {
        "/lib/Pack/Bass.alc",
        "/lib/Caf\xe9/Cover.jpg",
        "/lib/\xe6\x97\xa5\xe6\x9c\xac/\xff\xfe\x80.ogg",
        "/lib/\xf4\x8f\xbc\x80 already escaped-looking",
        "/lib/\xf4\x8f\xbf\xbf/\xc0\xaf",
        "/lib/#%+ ?&=",
    };

    for (const auto& bytes : paths)
    {
        const auto text = alc::pathText (bytes);
        EXPECT_TRUE (alc::isValidUtf8 (text)) << testing::PrintToString (bytes);
        EXPECT_EQ (alc::pathBytes (text), bytes) << testing::PrintToString (bytes);
    }

    // Well-formed names other than the escape block are left exactly as they are.
    EXPECT_EQ (alc::pathText ("/lib/G\xe2\x99\xaf" "m"), "/lib/G\xe2\x99\xaf" "m");
    // Byte 0xE9 becomes U+10FFE9, which is U+10FF00 plus the byte, and is written as F4 8F BF A9.
    EXPECT_EQ (alc::pathText ("Caf\xe9"), "Caf\xf4\x8f\xbf\xa9");
}

TEST (PathText, DistinctBytesNeverShareAText)
{
    // The Latin-1 name and a name spelling its escape character must stay two files.
    EXPECT_NE (alc::pathText ("Caf\xe9"), alc::pathText ("Caf\xf4\x8f\xbf\xa9"));
    // Text that is not valid UTF-8 cannot have come from pathText, so it gives no bytes.
    EXPECT_FALSE (alc::pathBytes ("Caf\xe9").has_value());
}
