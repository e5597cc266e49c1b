/*
 * Splits an audio file name into owner and tempo by cutting a known extension, then a suffix of
 * digits. The name and tempo getters both go through the same reader, so they agree on where the
 * name is cut.
 */
#include "library/RenderNames.h"

#include "library/NameTokens.h"

#include <array>

namespace alc
{

namespace
{
    std::string_view withoutAudioExtension (std::string_view fileName)
    {
        static constexpr std::array<std::string_view, 4> extensions {".mp3", ".ogg", ".mp4", ".wav"};

        // One byte must stand before the extension, so ".ogg" alone comes back whole.
        if (fileName.size() >= 5)
            for (auto extension : extensions)
                if (fileName.substr (fileName.size() - 4) == extension)
                    return fileName.substr (0, fileName.size() - 4);

        return fileName;
    }

    /** The position of the underscore in front of a trailing all-digit suffix, or npos. */
    std::size_t tempoSuffixStart (std::string_view stripped)
    {
        const auto underscore = stripped.rfind ('_');
        if (underscore == std::string_view::npos || ! isAllDigits (stripped.substr (underscore + 1)))
            return std::string_view::npos;

        return underscore;
    }
} // namespace

std::string stripAudioExtension (std::string_view fileName)
{
    return std::string (withoutAudioExtension (fileName));
}

// The owner points into fileName's characters, which must outlive the result.
RenderName readRenderName (std::string_view fileName)
{
    const auto stripped = withoutAudioExtension (fileName);
    const auto underscore = tempoSuffixStart (stripped);
    if (underscore == std::string_view::npos)
        return {stripped, -1};

    // "Loop_120.ogg" gives "Loop" and 120. Digits too large for a tempo are still cut from the
    // owner, with -1 as the tempo.
    return {stripped.substr (0, underscore), tempoValue (stripped.substr (underscore + 1)).value_or (-1)};
}

std::string renderElementName (std::string_view fileName)
{
    return std::string (readRenderName (fileName).owner);
}

std::int32_t renderTempo (std::string_view fileName)
{
    return readRenderName (fileName).tempo;
}

} // namespace alc
