#pragma once

#include "library/Library.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace alc
{

/** The files a scanned library lists, which are the only files the page may have served,
    previewed or dragged: covers, renders and clips. The page names them by the text
    "api/library.json" gave it (a path's pathText); each lookup turns that text back into the
    path's bytes, and only when the library lists exactly those bytes.

    Judging by the index rather than by where a path resolves lets a pack linked in from
    another disk work like any other, while a page can never reach anything else: a path
    outside, one climbing with "..", or a link the scan did not list is simply not there.

    The index refers to the library's own strings, so the library must outlive it and stay
    where it is.
*/
class ListedPaths
{
public:
    ListedPaths() = default;
    explicit ListedPaths (const Library& library);

    std::optional<std::string> cover (std::string_view pathText) const;
    std::optional<std::string> render (std::string_view pathText) const;
    std::optional<std::string> clip (std::string_view pathText) const;

private:
    using PathSet = std::unordered_set<std::string_view>;

    static std::optional<std::string> find (const PathSet& paths, std::string_view pathText);

    PathSet covers, renders, clips;
};

/** A library's ListedPaths, made on first use rather than with the library: listing a big
    library's paths takes a while (hundreds of thousands of paths), and the pack names of a new
    index need none of them. Whichever thread asks first builds them, and others asking meanwhile
    wait for it; a thread that must never wait (the message thread) asks ifBuilt, which answers
    nothing until they are there.

    Refers to the library, which must outlive it and stay where it is.
*/
class ListedPathsOnFirstUse
{
public:
    explicit ListedPathsOnFirstUse (const Library& libraryToList);

    ListedPathsOnFirstUse (const ListedPathsOnFirstUse&) = delete;
    ListedPathsOnFirstUse& operator= (const ListedPathsOnFirstUse&) = delete;

    /** The listed paths, building them, or waiting for the thread that is. */
    const ListedPaths& get() const;

    /** The listed paths once built, else null. Never waits. */
    const ListedPaths* ifBuilt() const noexcept;

    std::optional<std::string> cover (std::string_view pathText) const { return get().cover (pathText); }
    std::optional<std::string> render (std::string_view pathText) const { return get().render (pathText); }
    std::optional<std::string> clip (std::string_view pathText) const { return get().clip (pathText); }

private:
    const Library& library;
    mutable std::once_flag building;
    mutable ListedPaths paths;
    mutable std::atomic<bool> built {false};
};

} // namespace alc
