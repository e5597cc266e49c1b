#pragma once

#include "library/Library.h"

#include <string>
#include <vector>

namespace alc
{

/** Reads the library folder at rootPath into packs and elements. Never fails: whatever
    cannot be read is simply missing from the result.
*/
Library scanLibrary (const std::string& rootPath);

/** A folder of the library root that the scan did not take as a pack, and why. */
struct SkippedFolder
{
    std::string name;
    std::string reason;
};

/** Scans like scanLibrary and also tells which of the root's folders were not packs, in name
    order, so people can check how their folder names are read.
*/
Library scanLibrary (const std::string& rootPath, std::vector<SkippedFolder>& skippedFolders);

} // namespace alc
