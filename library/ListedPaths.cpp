#include "library/ListedPaths.h"

#include "support/PathText.h"

namespace alc
{

ListedPaths::ListedPaths (const Library& library)
{
    for (const auto& pack : library.packs)
    {
        if (! pack.coverPath.empty())
            covers.insert (pack.coverPath);

        for (const auto& element : pack.elements)
        {
            clips.insert (element.alcPath);

            for (const auto& [tempo, path] : element.renders)
                renders.insert (path);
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
