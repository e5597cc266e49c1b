#include "content/LocalContentProvider.h"

#include "content/MimeTypes.h"
#include "library/LibraryFeedJson.h"
#include "platform/RegularFile.h"

namespace alc
{

namespace
{
    /** A listed file whole, when it is a regular file no larger than maxBytes and its type is
        one the route may answer with. The type follows the listed name.
    */
    std::optional<web::Resource> readListedFile (const std::optional<std::string>& pathBytes, std::size_t maxBytes,
                                                 bool (*isAllowedType) (const juce::String&))
    {
        if (! pathBytes.has_value())
            return std::nullopt;

        const auto mimeType = mimeTypeForPath (*pathBytes);
        if (! isAllowedType (mimeType))
            return std::nullopt;

        auto bytes = platform::readRegularFile (*pathBytes, maxBytes);
        if (! bytes.has_value())
            return std::nullopt;

        return web::Resource {std::move (*bytes), mimeType};
    }
} // namespace

LocalContentProvider::LocalContentProvider (std::string libraryRootPath)
    : libraryRoot (std::move (libraryRootPath)),
      indexer (shareLibraryIndexer (libraryRoot))
{
    formatManager.registerBasicFormats();
}

SharedLibrarySnapshot LocalContentProvider::getLibrary (const std::atomic<bool>* abandon)
{
    return indexer->waitForSnapshot (abandon);
}

SharedLibrarySnapshot LocalContentProvider::getCurrentLibrary()
{
    indexer->start();
    return indexer->current();
}

std::optional<std::string> LocalContentProvider::getLibraryPacksJson()
{
    const auto packs = indexer->waitForPacks();
    if (packs.library != nullptr)
        return libraryPacksToJson (packs.library->library);

    if (packs.announced != nullptr)
        return packs.announced->packsJson;

    return std::nullopt;
}

void LocalContentProvider::startIndexing()
{
    indexer->start();
}

LibraryStatus LocalContentProvider::getLibraryStatus()
{
    indexer->start();
    return indexer->status();
}

void LocalContentProvider::rescanLibrary()
{
    indexer->start();
    indexer->requestRescan();
}

std::unique_ptr<juce::AudioFormatReader> LocalContentProvider::createReaderFor (const std::string& path)
{
    // Opened by its bytes and only as a regular file, so a FIFO or a folder never blocks or
    // reaches a decoder; every registered format then gets to look at the stream.
    auto stream = platform::RegularFileInputStream::open (path);
    if (stream == nullptr)
        return nullptr;

    const std::lock_guard<std::mutex> guard (formatLock);
    return std::unique_ptr<juce::AudioFormatReader> (formatManager.createReaderFor (std::move (stream)));
}

// A page names covers and renders from the library it was given, so these rarely find no index
// yet; when they do, they wait for it as the library itself does.
std::optional<web::Resource> LocalContentProvider::getCover (const std::string& pathText)
{
    // Covers come with the packs, before the elements are read.
    const auto packs = indexer->waitForPacks();
    const auto listed = packs.library != nullptr     ? packs.library->listedPaths.cover (pathText)
                        : packs.announced != nullptr ? packs.announced->covers.cover (pathText)
                                                     : std::nullopt;
    return readListedFile (listed, maxCoverBytes, isInertImageType);
}

std::optional<web::Resource> LocalContentProvider::getAudio (const std::string& pathText)
{
    const auto library = getLibrary();
    return library != nullptr ? readListedFile (library->listedPaths.render (pathText), maxAudioBytes, isAudioType)
                              : std::nullopt;
}

std::string LocalContentProvider::getLibraryPath() const
{
    return libraryRoot;
}

} // namespace alc
