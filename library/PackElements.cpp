#include "library/PackElements.h"

#include "library/ElementNames.h"
#include "library/FolderListing.h"

#include <algorithm>
#include <string_view>

namespace alc
{

namespace
{
    /** The name up to its last full stop; a name without one, or whose only one leads, is whole. */
    std::string_view withoutExtension (std::string_view fileName)
    {
        const auto dot = fileName.rfind ('.');
        return (dot == std::string_view::npos || dot == 0) ? fileName : fileName.substr (0, dot);
    }

    bool isClipFile (const FolderListing::Entry& entry)
    {
        return ! entry.isFolder && matchesSuffixPattern (entry.name, ".alc");
    }
} // namespace

Element readElement (std::string_view clipFileName, std::string alcPath, bool hasProjectFolder)
{
    auto info = parseElementName (std::string (withoutExtension (clipFileName)));

    Element element;
    element.name = std::move (info.name);
    element.category = std::move (info.category);
    element.subcategory = std::move (info.subcategory);
    element.key = std::move (info.key);
    element.bpm = info.bpm;
    element.device = std::move (info.device);
    element.hasProjectFolder = hasProjectFolder;
    element.alcPath = std::move (alcPath);
    return element;
}

std::vector<Element> findElements (const std::string& folderPath, ListedFolders* listedFolders)
{
    const FolderListing listing (folderPath, listedFolders);
    const auto& entries = listing.entries();
    std::vector<Element> elements;
    elements.reserve (entries.size());

    for (const auto& entry : entries)
    {
        if (! entry.isFolder || entry.name.front() == '.')
            continue;

        const auto projectPath = childPath (folderPath, entry.name);
        const FolderListing projectListing (projectPath, listedFolders);
        const auto& projectEntries = projectListing.entries();

        const auto clip = std::find_if (projectEntries.begin(), projectEntries.end(), isClipFile);
        if (clip == projectEntries.end())
            continue;

        const bool hasSamples = std::any_of (projectEntries.begin(), projectEntries.end(),
                                             [] (const auto& e) { return e.isFolder && e.name == "Samples"; });

        elements.push_back (readElement (clip->name, childPath (projectPath, clip->name), hasSamples));
    }

    // Base names already taken, kept sorted. The views point into the elements' names, which do
    // not move because the vector was reserved for every entry, and into the listing's buffer.
    std::vector<std::string_view> takenNames;
    takenNames.reserve (entries.size());

    const auto take = [&takenNames] (std::string_view name)
    {
        const auto place = std::lower_bound (takenNames.begin(), takenNames.end(), name);
        if (place != takenNames.end() && *place == name)
            return false;

        takenNames.insert (place, name);
        return true;
    };

    for (const auto& element : elements)
        take (element.name);

    for (const auto& entry : entries)
    {
        if (! isClipFile (entry))
            continue;

        // Clips whose extensions differ only in case share a base name too, so earlier loose
        // clips count as taken as well as project clips.
        const auto baseName = withoutExtension (entry.name);
        if (! take (baseName))
            continue;

        elements.push_back (readElement (entry.name, childPath (folderPath, entry.name), false));
    }

    std::stable_sort (elements.begin(), elements.end(), [] (const auto& a, const auto& b) { return a.name < b.name; });
    return elements;
}

} // namespace alc
