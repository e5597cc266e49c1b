#include "library/LibraryScanner.h"

#include "library/CoverImage.h"
#include "library/FolderListing.h"
#include "library/PackElements.h"
#include "library/PackFolderNames.h"
#include "library/PackMetadata.h"
#include "library/PackRenders.h"

#include "support/Utf8.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <optional>

namespace alc
{

namespace
{
    /** The root's full path, as bytes: a relative root (from the command line) is taken from
        the working folder. A root that is no UTF-8 text never reaches juce::String, which
        assumes well-formed input; only an absolute one is read, as it is.
    */
    std::optional<std::string> rootFolderPath (const std::string& rootPath)
    {
        if (rootPath.empty())
            return std::nullopt;

        if (! isValidUtf8 (rootPath))
            return rootPath.front() == '/' ? std::optional<std::string> (rootPath) : std::nullopt;

        const auto text = juce::String::fromUTF8 (rootPath.data(), static_cast<int> (rootPath.size()));
        const auto folder = juce::File::isAbsolutePath (text)
                                ? juce::File (text)
                                : juce::File::getCurrentWorkingDirectory().getChildFile (text);
        return folder.getFullPathName().toStdString();
    }

    Pack buildPack (const std::string& packPath, PackFolderInfo info)
    {
        Pack pack;
        pack.id = std::move (info.id);
        pack.name = std::move (info.name);
        pack.key = std::move (info.key);
        pack.bpm = info.bpm;
        pack.version = std::move (info.version);

        // Every path stays bytes: names from other systems need not be UTF-8.
        readPackMetadata (packPath, pack);
        pack.coverPath = findCoverImage (packPath, pack.id);

        // A missing element or render folder simply lists nothing.
        pack.elements = findElements (childPath (packPath, pack.id + "_alc"));
        attachRenders (childPath (packPath, pack.id + "_Render"), pack);
        return pack;
    }

    Library scan (const std::string& rootPath, std::vector<SkippedFolder>* skippedFolders)
    {
        Library library;
        library.rootPath = rootPath;

        // A missing root, or one that is a file, lists nothing.
        const auto root = rootFolderPath (rootPath);
        if (! root.has_value())
            return library;

        const auto& rootFullPath = *root;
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
