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
    const ListedPaths& getListedPaths() override;
    std::unique_ptr<juce::AudioFormatReader> createReaderFor (const std::string& path) override;
    std::optional<web::Resource> getCover (const std::string& pathText) override;
    std::optional<web::Resource> getAudio (const std::string& pathText) override;
    std::string getLibraryPath() const override;

    /** The largest cover and render served: far above any real one, and a bound on what a
        single request can make the process read into memory.
    */
    static constexpr std::size_t maxCoverBytes = 32u << 20;
    static constexpr std::size_t maxAudioBytes = 256u << 20;

private:
    void ensureScanned();

    const std::string libraryRoot;
    Library library;
    ListedPaths listedPaths; // refers into library, which is never moved after the scan
    std::string libraryJsonText;
    bool scanned = false;
    juce::AudioFormatManager formatManager;
};

} // namespace alc
