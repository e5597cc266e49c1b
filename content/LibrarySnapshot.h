#pragma once

#include "library/LibraryIndex.h"
#include "library/ListedPaths.h"

#include <memory>
#include <mutex>
#include <string>

namespace alc
{

/** One published index of the library: the records (with what a rescan needs to tell which
    packs changed), the files they list and the text "api/library.json" serves. Never changed
    once made (the files listed and the text are made on first use, once), so any thread may read
    a snapshot it holds while a newer one replaces it.
*/
struct LibrarySnapshot
{
    explicit LibrarySnapshot (LibraryIndex indexToUse);

    LibrarySnapshot (const LibrarySnapshot&) = delete;
    LibrarySnapshot& operator= (const LibrarySnapshot&) = delete;

    /** The document "api/library.json" serves. Written on first use, by whichever thread asks
        first (the others wait for it): tens of megabytes for a big library, which the pack names
        of a new index do not wait for.
    */
    const std::string& json() const;

    const LibraryIndex index;
    const Library& library; // the index's own

    /** Listed once the indexer has published the snapshot (or by whichever thread asks first):
        the message thread asks listedPaths.ifBuilt(), which never waits. Refers into library,
        which a snapshot never moves.
    */
    const ListedPathsOnFirstUse listedPaths;

private:
    mutable std::once_flag jsonWritten;
    mutable std::string jsonText;
};

using SharedLibrarySnapshot = std::shared_ptr<const LibrarySnapshot>;

} // namespace alc
