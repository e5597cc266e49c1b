#pragma once

#include "library/Library.h"
#include "library/ListedPaths.h"

#include <memory>
#include <string>

namespace alc
{

/** One published index of the library: the records, the files they list and the text
    "api/library.json" serves. Never changed once made, so any thread may read a snapshot it
    holds while a newer one replaces it.
*/
struct LibrarySnapshot
{
    explicit LibrarySnapshot (Library libraryToUse);

    LibrarySnapshot (const LibrarySnapshot&) = delete;
    LibrarySnapshot& operator= (const LibrarySnapshot&) = delete;

    const Library library;
    const ListedPaths listedPaths; // refers into library, which a snapshot never moves
    const std::string json;
};

using SharedLibrarySnapshot = std::shared_ptr<const LibrarySnapshot>;

} // namespace alc
