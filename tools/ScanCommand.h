#pragma once

#include "library/LibraryScanner.h"

#include <ostream>
#include <string>
#include <vector>

namespace lumbra
{

/** "lumbra scan ROOT" prints the library JSON of ROOT, byte for byte as the plug-in serves it;
    "lumbra scan --summary ROOT" prints one line per pack, one per skipped folder and a count,
    so people can check how their folder names are read. A missing root is an empty library.
*/
int runScanCommand (const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

/** The text of "lumbra scan --summary". */
std::string formatScanSummary (const alc::Library& library, const std::vector<alc::SkippedFolder>& skippedFolders);

} // namespace lumbra
