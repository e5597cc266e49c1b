/*
 * Converts file-name bytes to UTF-8 text and back without losing a byte. Both directions walk the
 * input one sequence at a time with utf8SequenceLength: pathText copies or escapes each step, and
 * pathBytes folds every escape back into its single byte. The helpers share one layout of the
 * escape block, so they must change together.
 */
#include "support/PathText.h"

#include "support/Utf8.h"

namespace alc
{

namespace
{
    // Byte E9 becomes U+10FFE9, written F4 8F BF A9.
    constexpr char32_t escapeBase = 0x10ff00;

    // U+10FF00 + b in UTF-8: F4 8F BC..BF xx.
    void appendEscapedByte (std::string& text, unsigned char byte)
    {
        const char32_t code = escapeBase + byte;
        text += static_cast<char> (0xf0 | (code >> 18));
        text += static_cast<char> (0x80 | ((code >> 12) & 0x3f));
        text += static_cast<char> (0x80 | ((code >> 6) & 0x3f));
        text += static_cast<char> (0x80 | (code & 0x3f));
    }

    // Expects one whole well-formed sequence, which is why the third byte needs no upper limit
    // here.
    bool isEscapeSequence (std::string_view sequence)
    {
        return sequence.size() == 4 && static_cast<unsigned char> (sequence[0]) == 0xf4 &&
               static_cast<unsigned char> (sequence[1]) == 0x8f && static_cast<unsigned char> (sequence[2]) >= 0xbc;
    }

    unsigned char escapedByte (std::string_view sequence)
    {
        // The byte's top two bits sit in the third byte and its low six in the fourth: BF A9 gives
        // C0 | 29 = E9.
        return static_cast<unsigned char> (((static_cast<unsigned char> (sequence[2]) & 0x03) << 6) |
                                           (static_cast<unsigned char> (sequence[3]) & 0x3f));
    }
} // namespace

std::string pathText (std::string_view bytes)
{
    std::string text;
    text.reserve (bytes.size());

    while (! bytes.empty())
    {
        const auto length = utf8SequenceLength (bytes);

        if (length == 0 || isEscapeSequence (bytes.substr (0, length)))
        {
            // A malformed start costs one byte only, so the bytes after it are examined afresh. A
            // real character of the escape block has all four of its bytes escaped; copied as it
            // is, it would come back from pathBytes as one byte.
            const auto escaped = length == 0 ? 1 : length;
            for (std::size_t i = 0; i < escaped; ++i)
                appendEscapedByte (text, static_cast<unsigned char> (bytes[i]));
            bytes.remove_prefix (escaped);
            continue;
        }

        text.append (bytes.data(), length);
        bytes.remove_prefix (length);
    }

    return text;
}

std::optional<std::string> pathBytes (std::string_view text)
{
    std::string bytes;
    bytes.reserve (text.size());

    while (! text.empty())
    {
        const auto length = utf8SequenceLength (text);
        if (length == 0)
            return std::nullopt;

        const auto sequence = text.substr (0, length);
        if (isEscapeSequence (sequence))
            bytes += static_cast<char> (escapedByte (sequence));
        else
            bytes.append (sequence);

        text.remove_prefix (length);
    }

    return bytes;
}

} // namespace alc
