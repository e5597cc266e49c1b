#include "content/LocalContentProvider.h"

#include "content/MimeTypes.h"
#include "library/LibraryJson.h"
#include "library/LibraryScanner.h"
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
    : libraryRoot (std::move (libraryRootPath))
{
    formatManager.registerBasicFormats();
}

void LocalContentProvider::ensureScanned()
{
    if (scanned)
        return;

    library = scanLibrary (libraryRoot);
    listedPaths = ListedPaths (library);
    libraryJsonText = libraryToJson (library);
    scanned = true;
}

const Library& LocalContentProvider::getLibrary()
{
    ensureScanned();
    return library;
}

std::string LocalContentProvider::getLibraryJson()
{
    ensureScanned();
    return libraryJsonText;
}

const ListedPaths& LocalContentProvider::getListedPaths()
{
    ensureScanned();
    return listedPaths;
}

std::unique_ptr<juce::AudioFormatReader> LocalContentProvider::createReaderFor (const std::string& path)
{
    // Opened by its bytes and only as a regular file, so a FIFO or a folder never blocks or
    // reaches a decoder; every registered format then gets to look at the stream.
    auto stream = platform::RegularFileInputStream::open (path);
    if (stream == nullptr)
        return nullptr;

    return std::unique_ptr<juce::AudioFormatReader> (formatManager.createReaderFor (std::move (stream)));
}

std::optional<web::Resource> LocalContentProvider::getCover (const std::string& pathText)
{
    return readListedFile (getListedPaths().cover (pathText), maxCoverBytes, isInertImageType);
}

std::optional<web::Resource> LocalContentProvider::getAudio (const std::string& pathText)
{
    return readListedFile (getListedPaths().render (pathText), maxAudioBytes, isAudioType);
}

std::string LocalContentProvider::getLibraryPath() const
{
    return libraryRoot;
}

} // namespace alc
