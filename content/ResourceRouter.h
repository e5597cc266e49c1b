#pragma once

#include "content/ContentProvider.h"
#include "content/UiFolder.h"
#include "webview/Resource.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/** Answers every request of the embedded page: the JSON API from callbacks into the plug-in,
    covers and audio through the current content provider, and otherwise the page's own files
    from the UI folder (or the built-in fallback page). It keeps no state between requests.
*/
class ResourceRouter
{
public:
    using LibraryJsonCallback = std::function<std::string()>;
    using WaveformPeaksCallback = std::function<std::vector<float>()>;
    using VarCallback = std::function<juce::var()>;
    using HostBpmCallback = std::function<int()>;
    using ContentProviderCallback = std::function<std::shared_ptr<alc::ContentProvider>()>;

    /** What the page's preview controls start from, added to "api/global-settings.json". */
    struct PreviewState
    {
        /** The volume parameter in force, 0 to 1. */
        float volume = 1.0f;
        /** False when the host gives no tempo, so the page lets the producer pick one. */
        bool hostTempo = true;
    };
    using PreviewStateCallback = std::function<PreviewState()>;
    using UiFolderLocator = std::function<juce::File()>;

    /** The callbacks are asked afresh on every request, on whatever thread answers it, so each
        must be safe to call from any thread; none may be empty. The UI folder is
        searched for every request too, so a page installed while the editor is open shows up
        on the next load; tools and tests can point the router at a folder of their own.
    */
    ResourceRouter (
        LibraryJsonCallback libraryJson, WaveformPeaksCallback waveformPeaks, VarCallback userSettings,
        HostBpmCallback hostBpm, VarCallback systemInfo, ContentProviderCallback contentProvider,
        PreviewStateCallback previewState, UiFolderLocator uiFolder = [] { return findUiFolder(); });

    /** The answer for a request path as the web view delivers it ("/" plus the path below
        the resource-provider root), as bytes; nothing when the page should get the framework's
        own not-found answer. A path that is not UTF-8 is answered with nothing: JUCE's text
        routines assume well-formed input, so no juce::String is made of it.
    */
    std::optional<web::Resource> handleRequest (std::string_view pathBytes) const;

    /** A file of the UI folder by relative path ("/" separators). Paths that would leave the
        folder (absolute, climbing, or through a link pointing out) name no file. A missing
        "index.html" is answered with the fallback page.
    */
    std::optional<web::Resource> serveUiFile (const juce::String& relativePath) const;

    /** The peaks as the JSON array "api/waveform-peaks" serves: six decimals, 0 for values
        that are not finite.
    */
    static std::string peaksToJson (const std::vector<float>& peaks);

private:
    /** "api/library-elements/<from>/<count>.json": a run of packs with their elements and the
        revision of the index they come from; nothing for a range it cannot read.
    */
    std::optional<web::Resource> elementPage (std::string_view rangeText) const;

    LibraryJsonCallback libraryJson;
    WaveformPeaksCallback waveformPeaks;
    VarCallback userSettings;
    HostBpmCallback hostBpm;
    VarCallback systemInfo;
    ContentProviderCallback contentProvider;
    PreviewStateCallback previewState;
    UiFolderLocator uiFolder;
};
