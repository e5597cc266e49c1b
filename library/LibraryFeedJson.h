#pragma once

#include "library/Library.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace alc
{

/** The library's packs without their elements, each with how many it has
    ("api/library-packs.json"). A library of thousands of packs is tens of megabytes as the full
    document but a few hundred kilobytes as this, so the page can show the packs long before
    the elements arrive. Every text is written exactly as the full document writes it (path
    texts), so the page matches a pack of one with the same pack of the other by its id.
*/
std::string libraryPacksToJson (const Library& library);

/** The same for packs whose elements are not read yet: elementCounts[i] is how many elements
    library.packs[i] has.
*/
std::string libraryPacksToJson (const Library& library, const std::vector<std::size_t>& elementCounts);

/** A run of packs by their place in the library, for one page of elements. */
struct ElementPageRange
{
    std::size_t from = 0;
    std::size_t count = 0;
};

/** More packs than any page asks for at once: a page of elements stays a few megabytes even
    when every pack is large, and one request never writes the whole library again.
*/
inline constexpr std::size_t maxPacksPerElementPage = 1000;

/** The range a request names as "<from>/<count>.json": whole decimal numbers (at most nine
    digits), count from 1 to maxPacksPerElementPage. Anything else (signs, spaces, other
    segments, a missing ".json") names no range. A start beyond the last pack is a range all
    the same: its page lists no packs.
*/
std::optional<ElementPageRange> readElementPageRange (std::string_view text);

/** The elements of a run of packs ("api/library-elements/<from>/<count>.json"), on one line:
    {"revision", "from", "packCount" (every pack of the index), "packs": [{"id", "elements"}]},
    each element exactly as the full document writes it, so the page hands its renders back to
    the plug-in as it would from the full document. The revision names the index the page came
    from, so the page can tell when the library changed between its pages. The range is clamped
    to the packs there are.
*/
std::string libraryElementsToJson (const Library& library, ElementPageRange range, std::uint64_t revision);

} // namespace alc
