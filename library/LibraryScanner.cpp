/*
 * Resolves the library root, lists it and reads each folder whose name is accepted as a pack, then
 * sorts the packs by name. Both public overloads run the same pass and differ only in whether
 * rejected folders are reported, so their packs come out alike.
 */
#include "library/LibraryScanner.h"

#include "library/FolderListing.h"
#include "library/PackFolderNames.h"
#include "library/PackReading.h"

#include <algorithm>

namespace alc
{

namespace
{
    Library scan (const std::string& rootPath, std::vector<SkippedFolder>* skippedFolders)
    {
        Library library;
        library.rootPath = rootPath;

        // A missing root, or one that is a file, lists nothing.
        const auto root = libraryFolderPath (rootPath);
        // The early return still carries rootPath as given, with no packs.
        if (! root.has_value())
            return library;

        const auto& rootFullPath = *root;
        const FolderListing listing (rootFullPath);

        for (const auto& entry : listing.entries())
        {
            if (! entry.isFolder)
                continue;

            // Tested before the name is parsed, so a hidden folder gets its own reason. front()
            // relies on a listed name not being empty.
            if (entry.name.front() == '.')
            {
                if (skippedFolders != nullptr)
                    skippedFolders->push_back ({std::string (entry.name), "hidden (name begins with a full stop)"});

                continue;
            }

            auto reading = readPackFolderName (std::string (entry.name));

            if (reading.verdict != PackFolderVerdict::accepted)
            {
                if (skippedFolders != nullptr)
                    skippedFolders->push_back ({std::string (entry.name), describePackFolderVerdict (reading.verdict)});

                continue;
            }

            library.packs.push_back (readPack (childPath (rootFullPath, entry.name), std::move (reading.info)));
        }

        // Names compare byte by byte, so "Zed" sorts before "ace". Packs with equal names keep
        // their listing order.
        std::stable_sort (library.packs.begin(), library.packs.end(),
                          [] (const auto& a, const auto& b) { return a.name < b.name; });
        return library;
    }
} // namespace

Library scanLibrary (const std::string& rootPath)
{
    return scan (rootPath, nullptr);
}

Library scanLibrary (const std::string& rootPath, std::vector<SkippedFolder>& skippedFolders)
{
    return scan (rootPath, &skippedFolders);
}

} // namespace alc
