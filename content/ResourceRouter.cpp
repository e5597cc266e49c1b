#include "content/ResourceRouter.h"

#include "content/FallbackPage.h"
#include "content/MimeTypes.h"
#include "content/PathContainment.h"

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

std::string decodedUtf8 (const juce::String& encoded)
{
    return juce::URL::removeEscapeChars (encoded).toStdString();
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

std::optional<web::Resource> ResourceRouter::handleRequest (const juce::String& path) const
{
    const auto p = path.startsWithChar ('/') ? path.substring (1) : path;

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

    if (p == "api/waveform-peaks")
        return jsonResource (peaksToJson (waveformPeaks()));

    if (p.startsWith ("api/covers/"))
        if (auto cover = contentProvider().getCover (decodedUtf8 (p.substring (11))))
            return cover;

    if (p.startsWith ("api/audio/"))
        if (auto audio = contentProvider().getAudio (decodedUtf8 (p.substring (10))))
            return audio;

    if (p.isEmpty() || p == "index.html")
        return serveUiFile ("index.html");

    if (auto file = serveUiFile (p))
        return file;

    // Paths without a dot are the single-page app's own views: they all load its index.
    if (p.containsChar ('.'))
        return std::nullopt;

    return serveUiFile ("index.html");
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
            juce::MemoryBlock bytes;
            juce::File (juce::String::fromUTF8 (realPath->data(), static_cast<int> (realPath->size())))
                .loadFileAsData (bytes);
            return resourceFromBytes (static_cast<const char*> (bytes.getData()), bytes.getSize(),
                                      mimeTypeForFile (requested));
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
