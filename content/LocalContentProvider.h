#pragma once

#include "content/ContentProvider.h"
#include "content/SharedLibraryIndexers.h"

namespace alc
{

/** A provider over a library folder on the local disk. Its indexer is the one every provider on
    the same folder in the process shares: it starts when one of them asks (as an editor opens,
    or on the first request that needs the library or its status) and keeps the index current
    for all of them, a rescan asked by one included. Destroying a provider never waits for it.
*/
class LocalContentProvider : public ContentProvider
{
public:
    explicit LocalContentProvider (std::string libraryRootPath);

    SharedLibrarySnapshot getLibrary (const std::atomic<bool>* abandon = nullptr) override;
    SharedLibrarySnapshot getCurrentLibrary() override;
    void startIndexing() override;
    std::optional<std::string> getLibraryPacksJson() override;
    LibraryStatus getLibraryStatus() override;
    void rescanLibrary() override;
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
    const std::string libraryRoot;
    const std::shared_ptr<LibraryIndexer> indexer;
    // JUCE's format manager is not made for several threads at once.
    std::mutex formatLock;
    juce::AudioFormatManager formatManager;
};

} // namespace alc
