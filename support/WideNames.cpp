/*
 * Converts names between UTF-16 units and bytes in UTF-8's form, carrying unpaired surrogates
 * through both ways. bytesFromWideName joins each surrogate pair into one code point before
 * appendCodePoint writes it. wideNameFromBytes takes code points from decodeOne and splits those
 * past U+FFFF into pairs again. It accepts one byte form per name, so a name cannot be reached
 * from two different byte strings.
 */
#include "support/WideNames.h"

namespace alc
{

namespace
{
    bool isHighSurrogate (char32_t unit)
    {
        return unit >= 0xd800 && unit <= 0xdbff;
    }
    bool isLowSurrogate (char32_t unit)
    {
        return unit >= 0xdc00 && unit <= 0xdfff;
    }

    // A lone surrogate takes the three-byte branch like its neighbours: D800 becomes ED A0 80.
    void appendCodePoint (std::string& bytes, char32_t c)
    {
        if (c < 0x80)
        {
            bytes += static_cast<char> (c);
        }
        else if (c < 0x800)
        {
            bytes += static_cast<char> (0xc0 | (c >> 6));
            bytes += static_cast<char> (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            bytes += static_cast<char> (0xe0 | (c >> 12));
            bytes += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
            bytes += static_cast<char> (0x80 | (c & 0x3f));
        }
        else
        {
            bytes += static_cast<char> (0xf0 | (c >> 18));
            bytes += static_cast<char> (0x80 | ((c >> 12) & 0x3f));
            bytes += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
            bytes += static_cast<char> (0x80 | (c & 0x3f));
        }
    }

    /** The code point at the start of bytes (surrogates allowed, shortest forms only) and its
        length in bytes, or a length of 0 when no such sequence starts there.
    */
    std::pair<char32_t, std::size_t> decodeOne (std::string_view bytes)
    {
        // Reads the first byte unchecked, so bytes must not be empty; the caller's loop condition
        // sees to that.
        const auto lead = static_cast<unsigned char> (bytes[0]);
        std::size_t length = 0;
        char32_t c = 0, smallest = 0;

        if (lead < 0x80)
            return {lead, 1};
        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2, c = lead & 0x1f, smallest = 0x80;
        else if (lead >= 0xe0 && lead <= 0xef)
            length = 3, c = lead & 0x0f, smallest = 0x800;
        else if (lead >= 0xf0 && lead <= 0xf4)
            length = 4, c = lead & 0x07, smallest = 0x10000;
        else
            return {0, 0};

        if (bytes.size() < length)
            return {0, 0};

        for (std::size_t i = 1; i < length; ++i)
        {
            const auto next = static_cast<unsigned char> (bytes[i]);
            if ((next & 0xc0) != 0x80)
                return {0, 0};
            c = (c << 6) | (next & 0x3f);
        }

        // Catches what the lead byte alone lets through: E0 80 80 decodes to 0, below 0x800, and
        // F4 90 80 80 to 0x110000, past the last code point.
        if (c < smallest || c > 0x10ffff)
            return {0, 0};
        return {c, length};
    }
} // namespace

std::string bytesFromWideName (std::u16string_view name)
{
    std::string bytes;
    bytes.reserve (name.size());

    for (std::size_t i = 0; i < name.size(); ++i)
    {
        const char32_t unit = name[i];
        // A high surrogate at the very end, or before anything but a low one, falls to the other
        // branch and is written by itself.
        if (isHighSurrogate (unit) && i + 1 < name.size() && isLowSurrogate (name[i + 1]))
        {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            appendCodePoint (bytes, 0x10000 + ((unit - 0xd800) << 10) + (char32_t (name[i + 1]) - 0xdc00));
            ++i;
        }
        else
        {
            appendCodePoint (bytes, unit);
        }
    }

    return bytes;
}

std::optional<std::u16string> wideNameFromBytes (std::string_view bytes)
{
    std::u16string name;
    // No sequence yields more units than it has bytes, so this one reservation is enough.
    name.reserve (bytes.size());
    auto previousWasHighSurrogate = false;

    while (! bytes.empty())
    {
        const auto [c, length] = decodeOne (bytes);
        if (length == 0 || c == 0 || (previousWasHighSurrogate && isLowSurrogate (c)))
            return std::nullopt;

        if (c >= 0x10000)
        {
            // The inverse of the joining above: 0x1F600 leaves 0xF600, whose upper bits 0x3D give
            // D83D and whose low ten bits 0x200 give DE00.
            name += static_cast<char16_t> (0xd800 + ((c - 0x10000) >> 10));
            name += static_cast<char16_t> (0xdc00 + ((c - 0x10000) & 0x3ff));
        }
        else
        {
            name += static_cast<char16_t> (c);
        }

        // Looks at the code point, not at the last unit written, so a lone low surrogate after a
        // four-byte character is still accepted.
        previousWasHighSurrogate = isHighSurrogate (c);
        bytes.remove_prefix (length);
    }

    return name;
}

} // namespace alc
