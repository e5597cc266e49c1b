#pragma once

#include <string>

namespace alc
{

/** What the page needs to know of the library folder: a missing folder is not an empty one. */
enum class LibraryFolderState
{
    found,
    missing,
    notAFolder,
    unreadable
};

/** The folder at these path bytes, following links; a look at its first entry tells whether
    it can be read.
*/
LibraryFolderState libraryFolderState (const std::string& pathBytes);

/** "found", "missing", "notAFolder" or "unreadable", as "api/system-info.json" says it. */
const char* toText (LibraryFolderState state);

} // namespace alc
