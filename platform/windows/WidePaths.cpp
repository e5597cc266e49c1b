/*
 * Converts paths between the library's bytes, wide names and JUCE text, and file times to Unix
 * time. widePath accepts relative names too; absoluteWidePath builds on it and refuses them. The
 * JUCE text can lose unpaired surrogates, so it cannot always be turned back into the same bytes.
 */
#include "platform/windows/WidePaths.h"

#include "support/WideNames.h"

namespace alc::platform
{

// wchar_t is UTF-16 on Windows; the conversions below rely on it.
static_assert (sizeof (wchar_t) == sizeof (char16_t));

namespace
{
    bool isSeparator (wchar_t c)
    {
        return c == L'\\' || c == L'/';
    }

    bool isAbsolute (std::wstring_view path)
    {
        const auto isDriveLetter = [] (wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); };
        // "C:\x" passes; "C:x" does not, since it depends on the current folder of that drive.
        if (path.size() >= 3 && isDriveLetter (path[0]) && path[1] == L':' && isSeparator (path[2]))
            return true;
        // A third separator in a row is refused, while a form such as "\\?\C:\x" passes.
        return path.size() >= 3 && isSeparator (path[0]) && isSeparator (path[1]) && ! isSeparator (path[2]);
    }
} // namespace

std::optional<std::wstring> widePath (std::string_view pathBytes)
{
    const auto name = wideNameFromBytes (pathBytes);
    if (! name.has_value())
        return std::nullopt;
    return std::wstring (name->begin(), name->end());
}

std::optional<std::wstring> absoluteWidePath (std::string_view pathBytes)
{
    auto path = widePath (pathBytes);
    if (! path.has_value() || ! isAbsolute (*path))
        return std::nullopt;
    return path;
}

std::string pathBytesFromWide (std::wstring_view name)
{
    return bytesFromWideName (std::u16string_view (reinterpret_cast<const char16_t*> (name.data()), name.size()));
}

juce::String textFromWide (std::wstring_view path)
{
    std::wstring wellFormed (path);
    for (std::size_t i = 0; i < wellFormed.size(); ++i)
    {
        const auto c = wellFormed[i];
        const auto pairsWithNext = c >= 0xd800 && c <= 0xdbff && i + 1 < wellFormed.size() &&
                                   wellFormed[i + 1] >= 0xdc00 && wellFormed[i + 1] <= 0xdfff;
        // Steps over the low half as well, or the next turn would take it for an unpaired one.
        if (pairsWithNext)
            ++i;
        else if (c >= 0xd800 && c <= 0xdfff)
            wellFormed[i] = 0xfffd;
    }
    return juce::String (wellFormed.c_str());
}

std::int64_t nanosecondsSinceEpoch (std::uint64_t fileTime)
{
    constexpr std::int64_t stepsFrom1601To1970 = 116444736000000000LL;
    // One second into 1970 is 116444736010000000 steps; the difference of 10000000 gives
    // 1000000000 ns.
    return (static_cast<std::int64_t> (fileTime) - stepsFrom1601To1970) * 100;
}

} // namespace alc::platform
