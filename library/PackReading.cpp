#include "library/PackReading.h"

#include "library/CoverImage.h"
#include "library/FolderListing.h"
#include "library/PackElements.h"
#include "library/PackMetadata.h"
#include "library/PackRenders.h"

#include "support/Utf8.h"

#include <juce_core/juce_core.h>

namespace alc
{

namespace
{
    /** Whether the bytes name a path from the top of the file system: "/..." everywhere, and on
        Windows also "X:\..." and "\\server\...".
    */
    bool isAbsolutePathBytes (const std::string& path)
    {
        if (path.front() == '/')
            return true;

        if (juce::File::getSeparatorChar() != '\\')
            return false;

        const auto isLetter = [] (char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
        return (path.size() >= 3 && isLetter (path[0]) && path[1] == ':' && isPathSeparator (path[2])) ||
               (path.size() >= 2 && path[0] == '\\' && path[1] == '\\');
    }
} // namespace

std::optional<std::string> libraryFolderPath (const std::string& rootPath)
{
    if (rootPath.empty())
        return std::nullopt;

    // A root that is no UTF-8 text (on Windows: a name with an unpaired surrogate) never reaches
    // juce::String, which assumes well-formed input; only an absolute one is read, as it is.
    if (! isValidUtf8 (rootPath))
        return isAbsolutePathBytes (rootPath) ? std::optional<std::string> (rootPath) : std::nullopt;

    const auto text = juce::String::fromUTF8 (rootPath.data(), static_cast<int> (rootPath.size()));
    const auto folder = juce::File::isAbsolutePath (text)
                            ? juce::File (text)
                            : juce::File::getCurrentWorkingDirectory().getChildFile (text);
    return folder.getFullPathName().toStdString();
}

Pack readPack (const std::string& packPath, PackFolderInfo info, ListedFolders* listedFolders)
{
    Pack pack;
    pack.id = std::move (info.id);
    pack.name = std::move (info.name);
    pack.key = std::move (info.key);
    pack.bpm = info.bpm;
    pack.version = std::move (info.version);

    // Every path stays bytes: names from other systems need not be UTF-8. The pack folder is
    // listed first, so its time is taken before any of its subfolders is read.
    readPackMetadata (packPath, pack, listedFolders);
    pack.coverPath = findCoverImage (packPath, pack.id, listedFolders);

    // A missing element or render folder simply lists nothing.
    pack.elements = findElements (childPath (packPath, pack.id + "_alc"), listedFolders);
    attachRenders (childPath (packPath, pack.id + "_Render"), pack, listedFolders);
    return pack;
}

} // namespace alc
