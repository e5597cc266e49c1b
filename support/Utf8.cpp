/*
 * Checks UTF-8 one sequence at a time, without allocating. utf8SequenceLength derives the length
 * and the range of the second byte from the lead byte, then tests the remaining bytes. isValidUtf8
 * steps through the text by those lengths and stops at the first 0, so empty text counts as valid.
 */
#include "support/Utf8.h"

namespace alc
{

std::size_t utf8SequenceLength (std::string_view bytes) noexcept
{
    if (bytes.empty())
        return 0;

    const auto byte = [&bytes] (std::size_t i) { return static_cast<unsigned char> (bytes[i]); };
    const auto lead = byte (0);

    if (lead < 0x80)
        return 1;

    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // the allowed range of the second byte

    // C0 and C1 could only begin overlong forms of ASCII, so they end in the last branch with
    // stray continuation bytes and F5 upwards.
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0; // overlong
        else if (lead == 0xed)
            high = 0x9f; // surrogates
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        if (lead == 0xf0)
            low = 0x90; // overlong
        else if (lead == 0xf4)
            high = 0x8f; // past U+10FFFF
    }
    else
        return 0;

    // The size is tested first, so byte (1) is not read past the end. E0 80 80 fails here, since
    // 80 is below A0.
    if (bytes.size() < length || byte (1) < low || byte (1) > high)
        return 0;

    for (std::size_t i = 2; i < length; ++i)
        if (byte (i) < 0x80 || byte (i) > 0xbf)
            return 0;

    return length;
}

bool isValidUtf8 (std::string_view bytes) noexcept
{
    while (! bytes.empty())
    {
        const auto length = utf8SequenceLength (bytes);
        if (length == 0)
            return false;
        bytes.remove_prefix (length);
    }
    return true;
}

} // namespace alc
