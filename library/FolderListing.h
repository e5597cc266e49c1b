#pragma once

#include "platform/FolderEntries.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace alc
{

/** A folder a reading listed and the modification time (ns since the epoch) it had just before,
    so a later reading can tell whether the folder changed since. The time is empty when the
    folder could not be listed.
*/
struct ListedFolder
{
    std::string path;
    std::optional<std::int64_t> modifiedNs;
};

using ListedFolders = std::vector<ListedFolder>;

/** One level of a folder, listed the way the scanner needs it everywhere: symbolic links followed
    (a link to a folder is a folder), hidden entries included, and the entries sorted by name in
    byte order so that no result depends on the order the file system happens to return them in.
    Names made only of full stops are left out. A folder that cannot be listed has no entries.

    The names live in one buffer owned by the listing: a big library has hundreds of thousands of
    entries, and one allocation per name would cost more than reading the folders.
*/
class FolderListing
{
public:
    struct Entry
    {
        std::string_view name;
        bool isFolder = false;
    };

    /** Whether the folder could be listed, and if not, why. */
    using Status = platform::FolderReadStatus;

    /** Lists the folder; when listedFolders is given, notes the folder and the modification time
        it had before its entries were read (a change after that shows as a newer time).
    */
    explicit FolderListing (const std::string& folderPath, ListedFolders* listedFolders = nullptr);

    FolderListing (FolderListing&&) = default;
    FolderListing& operator= (FolderListing&&) = default;
    FolderListing (const FolderListing&) = delete;
    FolderListing& operator= (const FolderListing&) = delete;

    const std::vector<Entry>& entries() const { return sortedEntries; }
    Status status() const { return folderStatus; }

private:
    class Collector;

    void add (std::string_view name, bool isFolder);
    void reserve (std::size_t count, std::size_t nameBytes);
    void finish();

    struct Span
    {
        std::size_t start, length;
        bool isFolder;
    };

    std::vector<char> names;
    std::vector<Span> spans;
    std::vector<Entry> sortedEntries;
    Status folderStatus = Status::listed;
};

/** The full path of a child, as juce::File::getChildFile would give it for a plain name. */
std::string childPath (const std::string& folderPath, std::string_view name);

/** Whether the system reads c as a separator of a path's names: '/' everywhere, and '\\' as well
    on Windows, where childPath joins names with it.
*/
bool isPathSeparator (char c);

/** A listing pattern "*<suffix>" matched without regard to ASCII case, as listings on every
    platform match their wildcards.
*/
bool matchesSuffixPattern (std::string_view name, std::string_view suffix);

} // namespace alc
