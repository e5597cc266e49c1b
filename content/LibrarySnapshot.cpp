#include "content/LibrarySnapshot.h"

#include "library/LibraryJson.h"

namespace alc
{

LibrarySnapshot::LibrarySnapshot (LibraryIndex indexToUse)
    : index (std::move (indexToUse)),
      library (index.library),
      listedPaths (library),
      json (libraryToJson (library))
{
}

} // namespace alc
