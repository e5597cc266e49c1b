/*
 * Picks a pack's cover by file name, relying on FolderListing's sorted entries so that the first
 * match returned is the same whatever order the file system gives.
 */
#include "library/CoverImage.h"

#include "library/FolderListing.h"

namespace alc
{

std::string findCoverImage (const std::string& packFolderPath, const std::string& packId, ListedFolders* listedFolders)
{
    const auto coverFolder = childPath (packFolderPath, packId + "_Cover");

    const FolderListing listing (coverFolder, listedFolders);

    for (const auto& entry : listing.entries())
    {
        // A folder named "x.png" is no image.
        if (entry.isFolder)
            continue;

        if (matchesSuffixPattern (entry.name, ".jpg") || matchesSuffixPattern (entry.name, ".jpeg") ||
            matchesSuffixPattern (entry.name, ".png"))
            return childPath (coverFolder, entry.name);
    }

    return {};
}

} // namespace alc
