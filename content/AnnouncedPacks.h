#pragma once

#include "library/IndexCacheFile.h"
#include "library/ListedPaths.h"

#include <memory>
#include <string>

namespace alc
{

/** The packs of the index kept from the last session, announced while its elements are still
    being read: the packs feed a page paints first and the covers that feed names. Decoding the
    elements of a big library touches tens of megabytes, which a browser starting beside it
    waits for; the pack names need none of it.
*/
struct AnnouncedPacks
{
    explicit AnnouncedPacks (KeptPacks kept);

    AnnouncedPacks (const AnnouncedPacks&) = delete;
    AnnouncedPacks& operator= (const AnnouncedPacks&) = delete;

    const Library library;       // the packs, without their elements
    const std::string packsJson; // as "api/library-packs.json" serves the index once published
    const ListedPaths covers;    // refers into library, which never moves
};

using SharedAnnouncedPacks = std::shared_ptr<const AnnouncedPacks>;

} // namespace alc
