/*
 * Resolves both root and path to real paths before comparing them, so links and ".." cannot
 * disguise where a file lies.
 */
#include "content/PathContainment.h"

#include <algorithm>
#include <filesystem>

namespace alc
{

namespace
{
    namespace fs = std::filesystem;

    std::optional<fs::path> realPath (const std::string& utf8)
    {
        const auto path = fs::u8path (utf8);
        // A relative path would otherwise be resolved against the process's current directory.
        if (utf8.empty() || ! path.is_absolute())
            return std::nullopt;

        std::error_code error;
        // Also fails when the path does not exist, which ends as no path.
        auto resolved = fs::canonical (path, error);
        if (error)
            return std::nullopt;
        return resolved;
    }

    bool isStrictlyBelow (const fs::path& folder, const fs::path& file)
    {
        // Component-wise, so "/lib" does not contain "/library/x".
        const auto folderLength = std::distance (folder.begin(), folder.end());
        const auto fileLength = std::distance (file.begin(), file.end());
        // The length test comes first because std::equal reads as many components from file as
        // folder has; it also refuses the folder itself.
        return fileLength > folderLength && std::equal (folder.begin(), folder.end(), file.begin());
    }
} // namespace

std::optional<std::string> realFileInside (const std::string& root, const std::string& path)
{
    const auto realRoot = realPath (root);
    const auto realEntry = realPath (path);
    std::error_code error;
    if (! realRoot.has_value() || ! realEntry.has_value() || ! isStrictlyBelow (*realRoot, *realEntry) ||
        ! fs::is_regular_file (*realEntry, error))
        return std::nullopt;

    return realEntry->u8string();
}

} // namespace alc
