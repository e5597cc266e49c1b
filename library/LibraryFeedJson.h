#pragma once

#include "library/Library.h"

#include <string>

namespace alc
{

/** The library's packs without their elements, each with how many it has
    ("api/library-packs.json"). A library of thousands of packs is tens of megabytes as the full
    document but a few hundred kilobytes as this, so the page can show the packs long before
    the elements arrive. Every text is written exactly as the full document writes it (path
    texts), so the page matches a pack of one with the same pack of the other by its id.
*/
std::string libraryPacksToJson (const Library& library);

} // namespace alc
