#pragma once

#include "library/Library.h"

#include <vector>

namespace alc
{

/** Collects a pack's elements from its element folder ("<packId>_alc"): one per project
    sub-folder (its first clip by name) and one per loose clip whose name no project clip has
    taken, sorted by name in byte order. Renders are left empty.
*/
std::vector<Element> findElements (const std::string& elementFolderPath);

} // namespace alc
