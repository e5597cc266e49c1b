#pragma once

#include "library/RenderMap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace alc
{

/** One Ableton Live clip of a pack, with what its file name says about it and its renders. */
struct Element
{
    std::string name;
    std::string category;
    std::string subcategory;
    std::optional<std::string> key;
    std::int32_t bpm = 0;
    std::string device;
    bool hasProjectFolder = false;
    std::string alcPath;
    RenderMap renders;
};

/** One pack folder of the library. */
struct Pack
{
    std::string id;
    std::string name;
    std::optional<std::string> key;
    std::int32_t bpm = 0;
    std::string version;
    std::string author;
    std::string checkedBy;
    std::string genre;
    std::string coverPath;
    std::vector<Element> elements;
};

/** The scanned library folder: its accepted packs, sorted by name. */
struct Library
{
    std::string rootPath;
    std::vector<Pack> packs;
};

// Equal records serve equal documents: every field is in "api/library.json", so comparing the
// records tells whether a new index says anything new without writing either document.

inline bool operator== (const Element& a, const Element& b)
{
    return std::tie (a.name, a.category, a.subcategory, a.key, a.bpm, a.device, a.hasProjectFolder, a.alcPath,
                     a.renders) == std::tie (b.name, b.category, b.subcategory, b.key, b.bpm, b.device,
                                             b.hasProjectFolder, b.alcPath, b.renders);
}

inline bool operator== (const Pack& a, const Pack& b)
{
    return std::tie (a.id, a.name, a.key, a.bpm, a.version, a.author, a.checkedBy, a.genre, a.coverPath, a.elements) ==
           std::tie (b.id, b.name, b.key, b.bpm, b.version, b.author, b.checkedBy, b.genre, b.coverPath, b.elements);
}

inline bool operator== (const Library& a, const Library& b)
{
    return a.rootPath == b.rootPath && a.packs == b.packs;
}

inline bool operator!= (const Element& a, const Element& b)
{
    return ! (a == b);
}
inline bool operator!= (const Pack& a, const Pack& b)
{
    return ! (a == b);
}
inline bool operator!= (const Library& a, const Library& b)
{
    return ! (a == b);
}

} // namespace alc
