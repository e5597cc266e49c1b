/*
 * Sorts a path into one of four folder states by its status and a trial opening, and gives each
 * state its text.
 */
#include "content/LibraryFolderState.h"

#include <filesystem>

namespace alc
{

LibraryFolderState libraryFolderState (const std::string& pathBytes)
{
    namespace fs = std::filesystem;

    std::error_code error;
    const auto status = fs::status (fs::path (pathBytes), error);
    // Tested before error, since a path that does not exist can set error as well.
    if (status.type() == fs::file_type::not_found)
        return LibraryFolderState::missing;
    if (error)
        return LibraryFolderState::unreadable;
    if (! fs::is_directory (status))
        return LibraryFolderState::notAFolder;

    // Status alone does not show read permission; opening the folder does, and an empty one still
    // counts as found.
    fs::directory_iterator firstEntry (fs::path (pathBytes), error);
    return error ? LibraryFolderState::unreadable : LibraryFolderState::found;
}

const char* toText (LibraryFolderState state)
{
    switch (state)
    {
        case LibraryFolderState::found:
            return "found";
        case LibraryFolderState::missing:
            return "missing";
        case LibraryFolderState::notAFolder:
            return "notAFolder";
        case LibraryFolderState::unreadable:
            return "unreadable";
    }
    return "unreadable";
}

} // namespace alc
