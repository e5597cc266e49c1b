#pragma once

#include "library/FolderListing.h"
#include "library/Library.h"

#include <string_view>
#include <vector>

namespace alc
{

/** Collects a pack's elements from its element folder ("<packId>_alc"): one per project
    sub-folder (its first clip by name) and one per loose clip whose name no project clip has
    taken, sorted by name in byte order. Renders are left empty. The folders read are noted in
    listedFolders when given.
*/
std::vector<Element> findElements (const std::string& elementFolderPath, ListedFolders* listedFolders = nullptr);

/** The element a clip file stands for: what its name without the extension says, at alcPath. */
Element readElement (std::string_view clipFileName, std::string alcPath, bool hasProjectFolder);

} // namespace alc
