#pragma once

#include "library/Library.h"

namespace alc
{

/** Reads the library folder at rootPath into packs and elements. Never fails: whatever
    cannot be read is simply missing from the result.
*/
Library scanLibrary (const std::string& rootPath);

} // namespace alc
