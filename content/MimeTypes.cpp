/*
 * Chooses a MIME type from the end of a path alone, never from the file's content, and sorts types
 * into the groups that callers accept. A path with no known ending gets a type that both group
 * checks refuse.
 */
#include "content/MimeTypes.h"

#include <array>
#include <utility>

namespace
{
// Only text is lowered, so ending must already be lower case: ".PNG" matches ".png", but an ending
// given as ".PNG" would match nothing.
bool endsWithIgnoringAsciiCase (std::string_view text, std::string_view ending)
{
    if (text.size() < ending.size())
        return false;

    const auto tail = text.substr (text.size() - ending.size());
    for (std::size_t i = 0; i < ending.size(); ++i)
        if (juce::CharacterFunctions::toLowerCase (static_cast<juce::juce_wchar> (tail[i])) !=
            static_cast<juce::juce_wchar> (ending[i]))
            return false;

    return true;
}
} // namespace

juce::String mimeTypeForPath (std::string_view pathBytes)
{
    static constexpr std::array<std::pair<std::string_view, const char*>, 17> table {{
        {".html", "text/html"},
        {".css", "text/css"},
        {".js", "application/javascript"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".ico", "image/x-icon"},
        {".webp", "image/webp"},
        {".mp4", "video/mp4"},
        {".ogg", "audio/ogg"},
        {".mp3", "audio/mpeg"},
    }};

    // The order of entries does not matter: the last five characters of "a.woff2" are "woff2",
    // which differs from ".woff", so the shorter ending cannot claim it.
    for (const auto& [ending, type] : table)
        if (endsWithIgnoringAsciiCase (pathBytes, ending))
            return type;

    return "application/octet-stream";
}

juce::String mimeTypeForFile (const juce::File& file)
{
    return mimeTypeForPath (file.getFullPathName().toStdString());
}

bool isInertImageType (const juce::String& mimeType)
{
    return mimeType == "image/png" || mimeType == "image/jpeg" || mimeType == "image/gif" || mimeType == "image/webp" ||
           mimeType == "image/x-icon";
}

bool isAudioType (const juce::String& mimeType)
{
    return mimeType.startsWith ("audio/");
}
