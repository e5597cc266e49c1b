#include "content/LocalContentProvider.h"

#include "content/MimeTypes.h"
#include "content/PathContainment.h"
#include "library/LibraryJson.h"
#include "library/LibraryScanner.h"

namespace alc
{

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

std::unique_ptr<juce::AudioFormatReader> LocalContentProvider::createReaderFor (const std::string& path)
{
    return std::unique_ptr<juce::AudioFormatReader> (
        formatManager.createReaderFor (juce::File (juce::String::fromUTF8 (path.c_str()))));
}

std::optional<web::Resource> LocalContentProvider::getCover (const std::string& absolutePath)
{
    return loadFileResource (absolutePath);
}

std::optional<web::Resource> LocalContentProvider::getAudio (const std::string& absolutePath)
{
    return loadFileResource (absolutePath);
}

std::string LocalContentProvider::getLibraryPath() const
{
    return libraryRoot;
}

std::optional<web::Resource> LocalContentProvider::loadFileResource (const std::string& absolutePath) const
{
    // The page only ever asks for paths it read from the library index; anything that
    // resolves outside the library folder is treated as missing, so a page (or anything
    // that can make the browser request a path) cannot read the user's other files.
    const auto realPath = realFileInside (libraryRoot, absolutePath);
    if (! realPath.has_value())
        return std::nullopt;

    juce::MemoryBlock bytes;
    juce::File (juce::String::fromUTF8 (realPath->data(), static_cast<int> (realPath->size()))).loadFileAsData (bytes);
    const auto* begin = static_cast<const std::byte*> (bytes.getData());
    const juce::File requested (juce::String::fromUTF8 (absolutePath.data(), static_cast<int> (absolutePath.size())));
    return web::Resource {{begin, begin + bytes.getSize()}, mimeTypeForFile (requested)};
}

} // namespace alc
