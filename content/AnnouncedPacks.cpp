/*
 * Moves the library in first, since the JSON and cover list read it.
 */
#include "content/AnnouncedPacks.h"

#include "library/LibraryFeedJson.h"

namespace alc
{

AnnouncedPacks::AnnouncedPacks (KeptPacks kept)
    : library (std::move (kept.library)),
      packsJson (libraryPacksToJson (library, kept.elementCounts)),
      covers (library)
{
}

} // namespace alc
