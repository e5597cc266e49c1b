#pragma once

#include "library/FolderListing.h"
#include "library/Library.h"
#include "library/PackFolderNames.h"

#include <optional>
#include <string>

namespace alc
{

/** The library root's full path, as bytes: a relative root (from the command line) is taken from
    the working folder. Empty for an empty root, or a relative one that is no UTF-8 text.
*/
std::optional<std::string> libraryFolderPath (const std::string& rootPath);

/** Reads the pack folder at packFolderPath, whose name said info: its metadata, cover, elements
    and renders. Every folder it lists is noted in listedFolders when given.
*/
Pack readPack (const std::string& packFolderPath, PackFolderInfo info, ListedFolders* listedFolders = nullptr);

} // namespace alc
