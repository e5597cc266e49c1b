#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

/** The MIME type the page receives for a file, chosen from the end of its full path
    (case ignored); "application/octet-stream" when no known ending matches.
*/
juce::String mimeTypeForFile (const juce::File& file);

/** As mimeTypeForFile, for a path given as bytes (which need not be UTF-8). */
juce::String mimeTypeForPath (std::string_view pathBytes);

/** Whether a type is an image a browser only ever shows: never SVG, which can carry script
    that would run under the page's own origin.
*/
bool isInertImageType (const juce::String& mimeType);

/** Whether a type is audio. */
bool isAudioType (const juce::String& mimeType);
