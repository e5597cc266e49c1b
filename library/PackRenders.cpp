#include "library/PackRenders.h"

#include "library/FolderListing.h"
#include "library/RenderNames.h"

#include <algorithm>

namespace alc
{

void attachRenders (const std::string& folderPath, Pack& pack, ListedFolders* listedFolders)
{
    auto& elements = pack.elements;

    const FolderListing listing (folderPath, listedFolders);

    for (const auto& entry : listing.entries())
    {
        if (entry.isFolder || ! matchesSuffixPattern (entry.name, ".ogg"))
            continue;

        const auto [owner, tempo] = readRenderName (entry.name);
        if (owner == pack.id || tempo < 0)
            continue;

        // The elements are sorted by name, so a binary search stands in for an index; of two
        // elements with the same name the later one owns the render.
        const auto after = std::upper_bound (elements.begin(), elements.end(), owner,
                                             [] (std::string_view name, const Element& e) { return name < e.name; });
        if (after == elements.begin() || std::prev (after)->name != owner)
            continue;

        std::prev (after)->renders[tempo] = childPath (folderPath, entry.name);
    }
}

} // namespace alc
