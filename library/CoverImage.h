#pragma once

#include "library/FolderListing.h"

#include <string>

namespace alc
{

/** The full path of the pack's cover (path bytes, as every path of the scan): the first file, by name, in the folder
   "<packId>_Cover" of the pack folder whose name ends in .jpg, .jpeg or .png in any case; empty text when there is
   none. The image is never opened. The folder read is noted in listedFolders when given.
*/
std::string findCoverImage (const std::string& packFolderPath, const std::string& packId,
                            ListedFolders* listedFolders = nullptr);

} // namespace alc
