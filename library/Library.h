#pragma once

#include "library/RenderMap.h"

#include <cstdint>
#include <optional>
#include <string>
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

} // namespace alc
