/*
 * Opens one real three-byte file and then a set of paths that must be refused, through both
 * RegularFileInputStream::open and readRegularFile.
 */
#include "platform/RegularFile.h"
#include "tests/TestUtilities.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

namespace
{
std::string bytesOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}
} // namespace

TEST (RegularFile, OpensRegularFilesByTheirBytesAndRefusesEveryOtherKindWithoutBlocking)
{
    const auto folder = testing_utilities::freshFolder ("regular-file");
    const auto regular = bytesOf (folder) + "/Caf\xe9.ogg";
    // A Latin-1 name, which juce::File cannot spell: made with the C library from its bytes.
    auto* file = std::fopen (regular.c_str(), "wb");
    ASSERT_NE (file, nullptr);
    std::fputs ("abc", file);
    std::fclose (file);

    const auto fifo = bytesOf (folder) + "/fifo.ogg";
    // No process opens the writing end, so a plain blocking open for reading would hang the test.
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);

    auto stream = alc::platform::RegularFileInputStream::open (regular);
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->getTotalLength(), 3);
    // Eight zeroed bytes leave a terminator after the three that are read, which EXPECT_STREQ
    // needs.
    char text[8] {};
    EXPECT_EQ (stream->read (text, 8), 3);
    EXPECT_STREQ (text, "abc");
    EXPECT_TRUE (stream->isExhausted());
    // The limit is inclusive: three bytes pass a limit of 3, while a limit of 2 gives no value
    // rather than a cut-off file.
    EXPECT_EQ (alc::platform::readRegularFile (regular, 3)->size(), 3u);
    EXPECT_FALSE (alc::platform::readRegularFile (regular, 2).has_value());

    for (const auto& refused : {fifo, bytesOf (folder), std::string ("/dev/zero"), std::string ("relative.ogg"),
                                bytesOf (folder) + "/missing.ogg", std::string()})
    {
        EXPECT_EQ (alc::platform::RegularFileInputStream::open (refused), nullptr) << refused;
        EXPECT_FALSE (alc::platform::readRegularFile (refused, 1 << 20).has_value()) << refused;
    }
}
