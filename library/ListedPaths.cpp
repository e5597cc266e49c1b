#include "library/ListedPaths.h"

#include "support/PathText.h"

namespace alc
{

ListedPaths::ListedPaths (const Library& library)
{
    // An empty path names no file, so it is never listed, whatever a record holds.
    const auto add = [] (PathSet& paths, const std::string& path)
    {
        if (! path.empty())
            paths.insert (path);
    };

    for (const auto& pack : library.packs)
    {
        add (covers, pack.coverPath);

        for (const auto& element : pack.elements)
        {
            add (clips, element.alcPath);

            for (const auto& [tempo, path] : element.renders)
                add (renders, path);
        }
    }
}

std::optional<std::string> ListedPaths::cover (std::string_view pathText) const
{
    return find (covers, pathText);
}

std::optional<std::string> ListedPaths::render (std::string_view pathText) const
{
    return find (renders, pathText);
}

std::optional<std::string> ListedPaths::clip (std::string_view pathText) const
{
    return find (clips, pathText);
}

std::optional<std::string> ListedPaths::find (const PathSet& paths, std::string_view pathText)
{
    auto bytes = pathBytes (pathText);
    if (! bytes.has_value() || paths.count (*bytes) == 0)
        return std::nullopt;

    return bytes;
}

} // namespace alc
