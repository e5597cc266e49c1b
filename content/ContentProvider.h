#pragma once

#include "library/Library.h"
#include "webview/Resource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>
#include <string>

namespace alc
{

/** How the editor and the processor reach the indexed library and its files. */
class ContentProvider
{
public:
    virtual ~ContentProvider() = default;

    /** The library, scanned on first use. */
    virtual const Library& getLibrary() = 0;

    /** The library as "api/library.json" serves it, scanned on first use. */
    virtual std::string getLibraryJson() = 0;

    /** A decoder for the file, or null when no registered format reads it. */
    virtual std::unique_ptr<juce::AudioFormatReader> createReaderFor (const std::string& path) = 0;

    virtual std::optional<web::Resource> getCover (const std::string& absolutePath) = 0;
    virtual std::optional<web::Resource> getAudio (const std::string& absolutePath) = 0;

    /** The library folder this provider was made for, exactly as given. */
    virtual std::string getLibraryPath() const = 0;
};

} // namespace alc
