/*
 * Gathers a library's cover, clip and render paths into three hash sets of views, and answers a
 * lookup by turning the asked text into bytes and testing for an exact match in one set. A second
 * class puts off that gathering until the first request and shares the one result between threads.
 */
#include "library/ListedPaths.h"

#include "support/PathText.h"

namespace alc
{

ListedPaths::ListedPaths (const Library& library)
{
    std::size_t coverCount = 0, clipCount = 0, renderCount = 0;
    for (const auto& pack : library.packs)
    {
        // Counted even when the cover path is empty, so the reserved size is an upper bound.
        ++coverCount;
        clipCount += pack.elements.size();
        for (const auto& element : pack.elements)
            renderCount += element.renders.size();
    }

    // Sized once, rather than rehashed a dozen times on the way to a big library's paths.
    covers.reserve (coverCount);
    clips.reserve (clipCount);
    renders.reserve (renderCount);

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
    // The has_value test must come first, since text that gives no bytes cannot be dereferenced.
    // The result is an owned string, not a view into the library.
    auto bytes = pathBytes (pathText);
    if (! bytes.has_value() || paths.count (*bytes) == 0)
        return std::nullopt;

    return bytes;
}

ListedPathsOnFirstUse::ListedPathsOnFirstUse (const Library& libraryToList)
    : library (libraryToList)
{
}

const ListedPaths& ListedPathsOnFirstUse::get() const
{
    std::call_once (building,
                    [this]
                    {
                        // The views point into the library's strings, so moving the temporary
                        // leaves them valid. If building throws, call_once lets the next caller
                        // try again.
                        paths = ListedPaths (library);
                        // Stored last, with release order: a thread that reads true in ifBuilt
                        // also sees the finished sets.
                        built.store (true, std::memory_order_release);
                    });
    return paths;
}

const ListedPaths* ListedPathsOnFirstUse::ifBuilt() const noexcept
{
    return built.load (std::memory_order_acquire) ? &paths : nullptr;
}

} // namespace alc
