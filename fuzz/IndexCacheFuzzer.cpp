// Feeds arbitrary bytes to the library index cache's reader. Its checksum would turn away nearly
// every mutation, so most inputs are sealed first: the first byte chooses whether the rest is a
// whole file (0) or the part between the version and the checksum, which gets a valid header
// and checksum. Whatever is accepted must hold only paths below its own pack folders, and must
// encode to bytes that read back as the same index.

#include "library/IndexCacheFile.h"
#include "library/LibraryFeedJson.h"
#include "library/LibraryJson.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
const std::string root = "/vorla-fuzz-library";

void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "%s\n", what);
        std::abort();
    }
}

std::string sealed (std::string_view body)
{
    std::string file = "VorlaIdx";
    for (int i = 0; i < 8; ++i)
        file.push_back (static_cast<char> ((static_cast<std::uint64_t> (alc::indexCacheVersion) >> (8 * i)) & 0xff));

    file.append (body);
    const auto checksum = alc::indexCacheChecksum (body);
    for (int i = 0; i < 8; ++i)
        file.push_back (static_cast<char> ((checksum >> (8 * i)) & 0xff));

    return file;
}

/** A path below the pack folder, made only of real names (no ".", "..", or empty ones). */
bool isBelow (const std::string& path, const std::string& packFolder)
{
    if (path.compare (0, packFolder.size() + 1, packFolder + "/") != 0)
        return false;

    const auto below = "/" + path.substr (packFolder.size() + 1) + "/";
    return below.find ("//") == std::string::npos && below.find ("/./") == std::string::npos &&
           below.find ("/../") == std::string::npos;
}

void checkPaths (const alc::LibraryIndex& index)
{
    require (index.stamps.size() == index.library.packs.size(), "a stamp for every pack");

    for (std::size_t i = 0; i < index.stamps.size(); ++i)
    {
        const auto packFolder = root + "/" + index.stamps[i].folderName;
        const auto& pack = index.library.packs[i];
        require (pack.coverPath.empty() || isBelow (pack.coverPath, packFolder), "cover below its pack");

        for (const auto& element : pack.elements)
        {
            require (isBelow (element.alcPath, packFolder), "clip below its pack");
            for (const auto& [tempo, path] : element.renders)
                require (tempo >= 0 && isBelow (path, packFolder), "render below its pack");
        }

        for (const auto& subfolder : index.stamps[i].subfolders)
            require (isBelow (packFolder + "/" + subfolder.relativePath, packFolder), "stamped folder below its pack");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    const std::string_view input (reinterpret_cast<const char*> (data) + 1, size - 1);
    const auto bytes = data[0] == 0 ? std::string (input) : sealed (input);

    // The packs alone are read from any file the whole index is read from, and are its packs.
    const auto packs = alc::decodeIndexCachePacks (bytes, root);
    const auto index = alc::decodeIndexCache (bytes, root);
    if (! index.has_value())
        return 0;

    checkPaths (*index);
    require (packs.has_value(), "the packs of an accepted index read alone");
    require (alc::libraryPacksToJson (packs->library, packs->elementCounts) == alc::libraryPacksToJson (index->library),
             "the same packs");

    const auto encoded = alc::encodeIndexCache (*index);
    require (! encoded.empty(), "an accepted index can be kept again");

    const auto again = alc::decodeIndexCache (encoded, root);
    require (again.has_value(), "a kept index reads back");
    require (alc::libraryToJson (again->library) == alc::libraryToJson (index->library), "the same library");
    require (alc::encodeIndexCache (*again) == encoded, "the same bytes");
    return 0;
}
