#pragma once

#include "library/Library.h"

#include <string>

namespace alc
{

/** The library as the JSON document the page reads ("api/library.json"), UTF-8.

    The text has the layout of juce::JSON::toString (multi-line, two-space indents, CRLF line
    ends, properties in record order, non-ASCII characters as \u escapes), written directly
    rather than through a juce::var tree: a big library's document is tens of megabytes, and
    building and walking the tree cost more than scanning the folders.
*/
std::string libraryToJson (const Library& library);

} // namespace alc
