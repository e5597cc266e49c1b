#include "content/LibrarySnapshot.h"

#include "library/LibraryJson.h"

namespace alc
{

LibrarySnapshot::LibrarySnapshot (Library libraryToUse)
    : library (std::move (libraryToUse)),
      listedPaths (library),
      json (libraryToJson (library))
{
}

} // namespace alc
