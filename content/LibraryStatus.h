#pragma once

#include "content/LibraryFolderState.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace alc
{

/** Where the indexing of a library folder stands, as "api/library-status.json" and the
    "libraryChanged" event tell the page.
*/
struct LibraryStatus
{
    enum class State
    {
        scanning,
        ready,
        failed
    };

    State state = State::scanning;
    /** Packs seen by the scan under way, or in the index published last once it ended. */
    std::size_t packsFound = 0;
    /** How many indexes have been published; 0 until the first. */
    std::uint64_t revision = 0;
    /** Why the last scan failed; found unless the state is failed. */
    LibraryFolderState folder = LibraryFolderState::found;
    /** The library folder's bytes. */
    std::string libraryPath;

    bool operator== (const LibraryStatus& other) const;
    bool operator!= (const LibraryStatus& other) const { return ! (*this == other); }
};

/** {"state", "packsFound", "revision", "reason" (only when failed), "libraryPath" (as the page
    shows paths)}.
*/
juce::var libraryStatusToVar (const LibraryStatus& status);

const char* toText (LibraryStatus::State state);

} // namespace alc
