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
    once made, so any thread may read a snapshot it holds while a newer one replaces it.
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
    const Library& library;        // the index's own
    const ListedPaths listedPaths; // refers into library, which a snapshot never moves

private:
    mutable std::once_flag jsonWritten;
    mutable std::string jsonText;
};

using SharedLibrarySnapshot = std::shared_ptr<const LibrarySnapshot>;

} // namespace alc
