#pragma once

#include "library/FolderListing.h"
#include "library/Library.h"

namespace alc
{

/** Fills the renders of a pack's elements (sorted by name) from the Ogg Vorbis files in its
    render folder ("<packId>_Render"), each named "<element name>_<tempo>.ogg". Files named
    after the pack itself, without a tempo, or for no element are ignored; of two files with the
    same tempo for one element, the later by name wins. The folder read is noted in listedFolders
    when given.
*/
void attachRenders (const std::string& renderFolderPath, Pack& pack, ListedFolders* listedFolders = nullptr);

} // namespace alc
