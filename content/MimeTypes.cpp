#include "content/MimeTypes.h"

#include <array>
#include <utility>

juce::String mimeTypeForFile (const juce::File& file)
{
    static constexpr std::array<std::pair<const char*, const char*>, 17> table {{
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

    const auto path = file.getFullPathName();
    for (const auto& [ending, type] : table)
        if (path.endsWithIgnoreCase (ending))
            return type;

    return "application/octet-stream";
}
