/*
 * Takes over an index and puts off writing its JSON text until the first request; later calls
 * return the same string.
 */
#include "content/LibrarySnapshot.h"

#include "library/LibraryJson.h"

namespace alc
{

LibrarySnapshot::LibrarySnapshot (LibraryIndex indexToUse)
    : index (std::move (indexToUse)),
      library (index.library),
      listedPaths (library)
{
}

const std::string& LibrarySnapshot::json() const
{
    std::call_once (jsonWritten, [this] { jsonText = libraryToJson (library); });
    return jsonText;
}

} // namespace alc
