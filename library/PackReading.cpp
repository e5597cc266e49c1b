#include "library/PackReading.h"

#include "library/CoverImage.h"
#include "library/PackElements.h"
#include "library/PackMetadata.h"
#include "library/PackRenders.h"

#include "support/Utf8.h"

#include <juce_core/juce_core.h>

namespace alc
{

std::optional<std::string> libraryFolderPath (const std::string& rootPath)
{
    if (rootPath.empty())
        return std::nullopt;

    // A root that is no UTF-8 text never reaches juce::String, which assumes well-formed input;
    // only an absolute one is read, as it is.
    if (! isValidUtf8 (rootPath))
        return rootPath.front() == '/' ? std::optional<std::string> (rootPath) : std::nullopt;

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
