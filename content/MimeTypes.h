#pragma once

#include <juce_core/juce_core.h>

/** The MIME type the page receives for a file, chosen from the end of its full path
    (case ignored); "application/octet-stream" when no known ending matches.
*/
juce::String mimeTypeForFile (const juce::File& file);
