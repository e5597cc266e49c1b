#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace alc::platform
{

/** How reading a folder's entries went. */
enum class FolderReadStatus
{
    listed,
    missing,
    notAFolder,
    unreadable
};

/** Takes the entries of a folder as the system lists them. */
class FolderEntryReceiver
{
public:
    virtual ~FolderEntryReceiver() = default;

    /** About count more entries with about nameBytes bytes of names are coming, so the receiver
        can make room once instead of growing entry by entry.
    */
    virtual void expect (std::size_t count, std::size_t nameBytes) = 0;

    /** One entry: its name's bytes (on Windows its UTF-16 name as WTF-8) and whether it is a
        folder, links followed.
    */
    virtual void add (std::string_view name, bool isFolder) = 0;
};

/** Reads the entries of the folder at folderPath (links followed) in the order the system gives
    them, asking the file system about an entry's kind only where the listing leaves it open
    (links). When modifiedNsBefore is given it receives the folder's modification time (ns since
    1970) taken before the entries are read, or nothing when the folder could not be opened.
*/
FolderReadStatus readFolderEntries (const std::string& folderPath, FolderEntryReceiver& receiver,
                                    std::optional<std::int64_t>* modifiedNsBefore = nullptr);

/** The modification time (ns since 1970) of the folder at path, links followed; empty when there
    is no folder there now.
*/
std::optional<std::int64_t> folderModificationTime (const std::string& folderPath);

} // namespace alc::platform
