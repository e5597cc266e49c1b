#include "content/ResourceRouter.h"

#include "content/FallbackPage.h"
#include "content/MimeTypes.h"
#include "content/PathContainment.h"
#include "library/LibraryFeedJson.h"
#include "platform/RegularFile.h"
#include "support/DiagnosticLog.h"
#include "support/Utf8.h"

#include <charconv>
#include <cmath>

namespace
{
web::Resource resourceFromBytes (const char* data, size_t size, const juce::String& mimeType)
{
    const auto* begin = reinterpret_cast<const std::byte*> (data);
    return {{begin, begin + size}, mimeType};
}

web::Resource jsonResource (const std::string& text)
{
    return resourceFromBytes (text.data(), text.size(), "application/json");
}

web::Resource jsonResource (const juce::var& value)
{
    return jsonResource (juce::JSON::toString (value).toStdString());
}

int hexValue (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/** A path segment with its escapes decoded into bytes, as juce::URL::removeEscapeChars reads
    them ("+" is a space, "%" and two hex digits a byte, any other "%" stays) but without
    reading the result as text: what the escapes spell is checked before anything takes it as
    UTF-8.
*/
std::string decodedBytes (std::string_view encoded)
{
    std::string bytes;
    bytes.reserve (encoded.size());

    for (std::size_t i = 0; i < encoded.size(); ++i)
    {
        const auto c = encoded[i];
        if (c == '+')
        {
            bytes += ' ';
            continue;
        }

        if (c == '%' && i + 2 < encoded.size() && hexValue (encoded[i + 1]) >= 0 && hexValue (encoded[i + 2]) >= 0)
        {
            bytes += static_cast<char> (hexValue (encoded[i + 1]) * 16 + hexValue (encoded[i + 2]));
            i += 2;
            continue;
        }

        bytes += c;
    }

    return bytes;
}

/** Pages of the library's elements: "<from>/<count>.json" below it. */
constexpr std::string_view elementPagesRoute = "api/library-elements/";

/** Far above the page's largest file; a bound on what one request reads into memory. */
constexpr std::size_t maxUiFileBytes = 64u << 20;

bool startsWith (std::string_view text, std::string_view prefix)
{
    return text.substr (0, prefix.size()) == prefix;
}

/** The volume as the page's slider reads it: within 0 to 1, four decimals (so 0.06 is not
    written as 0.0599999986588955), and the default for a value that is not a number.
*/
double volumeForPage (float volume)
{
    if (! std::isfinite (volume))
        return 1.0;
    return std::round (juce::jlimit (0.0, 1.0, static_cast<double> (volume)) * 10000.0) / 10000.0;
}
} // namespace

ResourceRouter::ResourceRouter (LibraryJsonCallback libraryJsonToUse, WaveformPeaksCallback waveformPeaksToUse,
                                VarCallback userSettingsToUse, HostBpmCallback hostBpmToUse,
                                VarCallback systemInfoToUse, ContentProviderCallback contentProviderToUse,
                                PreviewStateCallback previewStateToUse, UiFolderLocator uiFolderToUse)
    : libraryJson (std::move (libraryJsonToUse)),
      waveformPeaks (std::move (waveformPeaksToUse)),
      userSettings (std::move (userSettingsToUse)),
      hostBpm (std::move (hostBpmToUse)),
      systemInfo (std::move (systemInfoToUse)),
      contentProvider (std::move (contentProviderToUse)),
      previewState (std::move (previewStateToUse)),
      uiFolder (std::move (uiFolderToUse))
{
}

std::optional<web::Resource> ResourceRouter::handleRequest (std::string_view pathBytes) const
{
    if (! alc::isValidUtf8 (pathBytes))
        return std::nullopt;

    const auto p = startsWith (pathBytes, "/") ? pathBytes.substr (1) : pathBytes;

    if (p == "api/global-settings.json")
    {
        // A deep copy, so a callback that hands out a shared object never sees the tempo added.
        auto settings = userSettings().clone();
        if (auto* object = settings.getDynamicObject())
        {
            object->setProperty ("currentHostBpm", hostBpm());
            const auto preview = previewState();
            object->setProperty ("volume", volumeForPage (preview.volume));
            object->setProperty ("hostTempo", preview.hostTempo);
        }
        return jsonResource (settings);
    }

    if (p == "api/system-info.json")
        return jsonResource (systemInfo());

    if (p == "api/library.json")
        return jsonResource (libraryJson());

    if (p == "api/library-packs.json")
    {
        // Waits for the first index as the whole document does, off the message thread.
        auto packs = contentProvider()->getLibraryPacksJson();
        if (! packs.has_value())
            return std::nullopt;
        return jsonResource (std::move (*packs));
    }

    if (startsWith (p, elementPagesRoute))
        return elementPage (p.substr (elementPagesRoute.size()));

    if (p == "api/library-status.json")
        return jsonResource (alc::libraryStatusToVar (contentProvider()->getLibraryStatus()));

    if (p == "api/waveform-peaks")
        return jsonResource (peaksToJson (waveformPeaks()));

    // Covers and audio are named by the path text the library JSON gave the page, which is
    // always UTF-8; escapes that spell anything else name no file.
    const auto pathTextAfter = [p] (std::string_view prefix) -> std::optional<std::string>
    {
        auto decoded = decodedBytes (p.substr (prefix.size()));
        return alc::isValidUtf8 (decoded) ? std::optional (std::move (decoded)) : std::nullopt;
    };

    if (startsWith (p, "api/covers/"))
        if (const auto pathText = pathTextAfter ("api/covers/"))
            if (auto cover = contentProvider()->getCover (*pathText))
                return cover;

    if (startsWith (p, "api/audio/"))
        if (const auto pathText = pathTextAfter ("api/audio/"))
            if (auto audio = contentProvider()->getAudio (*pathText))
                return audio;

    const auto text = juce::String::fromUTF8 (p.data(), static_cast<int> (p.size()));

    if (text.isEmpty() || text == "index.html")
        return serveUiFile ("index.html");

    if (auto file = serveUiFile (text))
        return file;

    // Paths without a dot are the single-page app's own views: they all load its index.
    if (text.containsChar ('.'))
        return std::nullopt;

    return serveUiFile ("index.html");
}

std::optional<web::Resource> ResourceRouter::elementPage (std::string_view rangeText) const
{
    const auto range = alc::readElementPageRange (rangeText);
    if (! range.has_value())
    {
        alc::DiagnosticLog::getInstance().log (
            "[LIBRARY] no such page of elements: " +
            juce::String::fromUTF8 (rangeText.data(), static_cast<int> (rangeText.size())).substring (0, 64));
        return std::nullopt;
    }

    const auto provider = contentProvider();

    // The revision the page is told must be the one of the index the elements come from. Both
    // change together under the indexer's lock, so a revision that is the same before and after
    // taking the index is that index's. Should publications keep racing the request, the older
    // revision is given: the page then reads again, which costs a page, not the wrong library.
    auto revision = provider->getLibraryStatus().revision;
    for (int attempt = 0;; ++attempt)
    {
        // Waits for the first index as the whole document does, off the message thread.
        const auto library = provider->getLibrary();
        if (library == nullptr)
            return std::nullopt;

        const auto after = provider->getLibraryStatus().revision;
        if (after == revision || attempt == 2)
            return jsonResource (alc::libraryElementsToJson (library->library, *range, revision));

        revision = after;
    }
}

std::optional<web::Resource> ResourceRouter::serveUiFile (const juce::String& relativePath) const
{
    const auto folder = uiFolder();

    // Absolute paths are never looked up, not even when they happen to point into the folder.
    if (! juce::File::isAbsolutePath (relativePath))
    {
        const auto requested = folder.getChildFile (relativePath);
        if (const auto realPath =
                alc::realFileInside (folder.getFullPathName().toStdString(), requested.getFullPathName().toStdString()))
        {
            // Read as a regular file only, so nothing swapped in after the check can block the read.
            if (auto bytes = alc::platform::readRegularFile (*realPath, maxUiFileBytes))
                return web::Resource {std::move (*bytes), mimeTypeForFile (requested)};
        }
    }

    if (relativePath == "index.html")
        return resourceFromBytes (fallbackPageHtml.data(), fallbackPageHtml.size(), "text/html");

    return std::nullopt;
}

std::string ResourceRouter::peaksToJson (const std::vector<float>& peaks)
{
    std::string text = "[";
    // Fixed notation with six decimals, as "%f" writes it, but never with the locale's comma.
    char buffer[400];
    for (size_t i = 0; i < peaks.size(); ++i)
    {
        if (i > 0)
            text += ',';

        const double value = peaks[i];
        if (! std::isfinite (value))
        {
            text += '0';
            continue;
        }

        const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, 6);
        text.append (buffer, result.ptr);
    }
    return text + "]";
}
