#pragma once

#include "content/ContentProvider.h"

namespace alc
{

/** A provider over a library folder on the local disk. It scans the folder once, on the
    first request that needs the library, and keeps that view for its whole life.
*/
class LocalContentProvider : public ContentProvider
{
public:
    explicit LocalContentProvider (std::string libraryRootPath);

    const Library& getLibrary() override;
    std::string getLibraryJson() override;
    std::unique_ptr<juce::AudioFormatReader> createReaderFor (const std::string& path) override;
    std::optional<web::Resource> getCover (const std::string& absolutePath) override;
    std::optional<web::Resource> getAudio (const std::string& absolutePath) override;
    std::string getLibraryPath() const override;

private:
    void ensureScanned();
    std::optional<web::Resource> loadFileResource (const std::string& absolutePath) const;

    const std::string libraryRoot;
    Library library;
    std::string libraryJsonText;
    bool scanned = false;
    juce::AudioFormatManager formatManager;
};

} // namespace alc
