#pragma once

#include "library/Library.h"
#include "library/ListedPaths.h"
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

    /** The files the library lists, by the text the page knows them by; scanned on first use. */
    virtual const ListedPaths& getListedPaths() = 0;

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
