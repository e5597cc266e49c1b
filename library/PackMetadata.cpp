/*
 * Takes a pack's author, genre and checker from the names of the files in its folder. Each name is
 * split into a key and a value, and the key picks the pack field to set; other keys are passed
 * over.
 */
#include "library/PackMetadata.h"

#include "library/FolderListing.h"

#include <algorithm>

namespace alc
{

MetadataMarker parseMetadataFileName (const std::string& fileName)
{
    std::string_view rest (fileName);

    // At least five bytes, so a bare ".txt" keeps its text and then fails the underscore test.
    if (rest.size() >= 5 && rest.substr (rest.size() - 4) == ".txt")
        rest.remove_suffix (4);

    if (rest.empty() || rest.front() != '_')
        return {};

    rest.remove_prefix (1);

    const auto underscore = rest.find ('_');
    if (underscore == std::string_view::npos)
        return {std::string (rest), {}};

    // Only the first underscore separates: "_Checked_by_Night_Shift.txt" gives "Checked" and "by
    // Night Shift".
    MetadataMarker marker {std::string (rest.substr (0, underscore)), std::string (rest.substr (underscore + 1))};
    std::replace (marker.value.begin(), marker.value.end(), '_', ' ');
    return marker;
}

void readPackMetadata (const std::string& packFolderPath, Pack& pack, ListedFolders* listedFolders)
{
    const FolderListing listing (packFolderPath, listedFolders);

    for (const auto& entry : listing.entries())
    {
        if (entry.isFolder || ! matchesSuffixPattern (entry.name, ".txt") || entry.name.front() != '_')
            continue;

        auto marker = parseMetadataFileName (std::string (entry.name));

        // A later marker with the same key wins, even with an empty value.
        if (marker.key == "Author")
        {
            pack.author = std::move (marker.value);
        }
        else if (marker.key == "Genre")
        {
            pack.genre = std::move (marker.value);
        }
        else if (marker.key == "Checked")
        {
            // The spaces are already in place here, so "by Night Shift" becomes "Night Shift",
            // while a lone "by" is too short and stays.
            if (marker.value.size() >= 3 && marker.value.compare (0, 3, "by ") == 0)
                marker.value.erase (0, 3);

            pack.checkedBy = std::move (marker.value);
        }
    }
}

} // namespace alc
