#include "library/LibraryScanner.h"

namespace alc
{

Library scanLibrary (const std::string& rootPath)
{
    Library library;
    library.rootPath = rootPath;
    return library;
}

} // namespace alc
