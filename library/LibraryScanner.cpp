#include "library/LibraryScanner.h"

#include "library/CoverImage.h"
#include "library/FolderListing.h"
#include "library/PackElements.h"
#include "library/PackFolderNames.h"
#include "library/PackMetadata.h"
#include "library/PackRenders.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace alc
{

namespace
{
    juce::File toFile (const std::string& path)
    {
        return juce::File (juce::String::fromUTF8 (path.data(), static_cast<int> (path.size())));
    }

    juce::File rootFolder (const std::string& rootPath)
    {
        const auto text = juce::String::fromUTF8 (rootPath.data(), static_cast<int> (rootPath.size()));
        if (text.isEmpty())
            return {};

        // A relative root (from the command line) is taken from the working folder.
        return juce::File::isAbsolutePath (text) ? juce::File (text)
                                                 : juce::File::getCurrentWorkingDirectory().getChildFile (text);
    }

    Pack buildPack (const std::string& packPath, PackFolderInfo info)
    {
        Pack pack;
        pack.id = std::move (info.id);
        pack.name = std::move (info.name);
        pack.key = std::move (info.key);
        pack.bpm = info.bpm;
        pack.version = std::move (info.version);

        const auto packFolder = toFile (packPath);
        readPackMetadata (packFolder, pack);
        pack.coverPath = findCoverImage (packFolder, pack.id);

        // A missing element or render folder simply lists nothing.
        pack.elements = findElements (toFile (childPath (packPath, pack.id + "_alc")));
        attachRenders (toFile (childPath (packPath, pack.id + "_Render")), pack);
        return pack;
    }

    Library scan (const std::string& rootPath, std::vector<SkippedFolder>* skippedFolders)
    {
        Library library;
        library.rootPath = rootPath;

        const auto root = rootFolder (rootPath);
        if (! root.isDirectory())
            return library;

        const auto rootFullPath = root.getFullPathName().toStdString();

        const FolderListing listing (rootFullPath);

        for (const auto& entry : listing.entries())
        {
            if (! entry.isFolder)
                continue;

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

            library.packs.push_back (buildPack (childPath (rootFullPath, entry.name), std::move (reading.info)));
        }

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
