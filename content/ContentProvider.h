#pragma once

#include "content/LibrarySnapshot.h"
#include "content/LibraryStatus.h"
#include "library/LibraryFeedJson.h"
#include "webview/Resource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace alc
{

/** How the editor, the processor and the page's resource requests reach the indexed library
    and its files. The library is indexed in the background and published as immutable
    snapshots; every member may be called from any thread.
*/
class ContentProvider
{
public:
    virtual ~ContentProvider() = default;

    /** The library, waiting for the first index when there is none yet: never on the message
        thread. Null only when abandon turned true (or the provider is going away) first.
    */
    virtual SharedLibrarySnapshot getLibrary (const std::atomic<bool>* abandon = nullptr) = 0;

    /** The library published last, or null while the first index is being made. Never waits. */
    virtual SharedLibrarySnapshot getCurrentLibrary() = 0;

    /** The library as "api/library.json" serves it; waits as getLibrary does. */
    std::string getLibraryJson()
    {
        const auto library = getLibrary();
        return library != nullptr ? library->json() : std::string();
    }

    /** The packs as "api/library-packs.json" serves them, or nothing when the wait ended first;
        waits as getLibrary does. A provider may answer before the elements are read.
    */
    virtual std::optional<std::string> getLibraryPacksJson()
    {
        const auto library = getLibrary();
        return library != nullptr ? std::optional (libraryPacksToJson (library->library)) : std::nullopt;
    }

    /** Starts indexing the library in the background, if it has not started; never waits. */
    virtual void startIndexing() = 0;

    /** How far the indexing has got. Never waits. */
    virtual LibraryStatus getLibraryStatus() = 0;

    /** Reads the library folder again, in the background. */
    virtual void rescanLibrary() = 0;

    /** A decoder for the file, or null when no registered format reads it. */
    virtual std::unique_ptr<juce::AudioFormatReader> createReaderFor (const std::string& path) = 0;

    /** A pack's cover, named by its path text in the library JSON: only a listed cover that
        is a regular file and an image a browser merely shows.
    */
    virtual std::optional<web::Resource> getCover (const std::string& pathText) = 0;

    /** An element's render, named as getCover names covers: only a listed render that is a
        regular audio file.
    */
    virtual std::optional<web::Resource> getAudio (const std::string& pathText) = 0;

    /** The library folder this provider was made for, exactly as given. */
    virtual std::string getLibraryPath() const = 0;
};

} // namespace alc
