#pragma once

#include "engine/Volume.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace alc
{

/** What a project restores into the plug-in: its volume and its library folder. */
struct ProjectState
{
    float volume = defaultVolume;

    /** The library folder's path as bytes; empty when the state names none, or none usable. */
    std::string libraryPath;
};

/** What reading a state blob gave: the state when the blob is one of ours, and one line for
    the log about each thing that was refused or replaced by a default.
*/
struct ProjectStateReading
{
    std::optional<ProjectState> state;
    std::vector<std::string> problems;
};

/** Reads a state blob as the host hands it back. The blob is untrusted (a project file can
    hold anything): it must carry the framing of JUCE's AudioProcessor::copyXmlToBinary (the
    32-bit little-endian magic number 0x21324356, a 32-bit little-endian count of text bytes,
    the XML text, a zero byte) around small, well-formed UTF-8 XML without declarations,
    comments or sections; otherwise there is no state. Within it, the volume is the value of
    the element PARAM with id "volume" (the default when missing or not a finite number,
    limited to 0 to 1) and the library path is the root's "libraryPath" attribute, a path text
    (see pathText) naming an absolute path.
*/
ProjectStateReading readProjectState (const void* data, std::size_t sizeInBytes);

} // namespace alc
