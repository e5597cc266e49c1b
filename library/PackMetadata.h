#pragma once

#include "library/FolderListing.h"
#include "library/Library.h"

#include <string>

namespace alc
{

/** The two halves of a marker file name such as "_Author_Night_Shift_Audio.txt". */
struct MetadataMarker
{
    std::string key;
    std::string value;
};

/** Splits a marker file name (extension included) into its key and its value, the value's
    underscores turned into spaces. Both are empty for a name that is no marker.
*/
MetadataMarker parseMetadataFileName (const std::string& fileName);

/** Sets the pack's author, genre and checkedBy from the empty marker files ("_Author_X.txt",
    "_Genre_X.txt", "_Checked_by_X.txt") lying in the pack folder; no file is opened. The folder
    read is noted in listedFolders when given.
*/
void readPackMetadata (const std::string& packFolderPath, Pack& pack, ListedFolders* listedFolders = nullptr);

} // namespace alc
