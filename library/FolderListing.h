#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace alc
{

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

    explicit FolderListing (const std::string& folderPath);

    FolderListing (FolderListing&&) = default;
    FolderListing& operator= (FolderListing&&) = default;
    FolderListing (const FolderListing&) = delete;
    FolderListing& operator= (const FolderListing&) = delete;

    const std::vector<Entry>& entries() const { return sortedEntries; }

private:
    void add (std::string_view name, bool isFolder);
    void reserveFor (const char* records, long bytes);
    void finish();

    struct Span
    {
        std::size_t start, length;
        bool isFolder;
    };

    std::vector<char> names;
    std::vector<Span> spans;
    std::vector<Entry> sortedEntries;
};

/** The full path of a child, as juce::File::getChildFile would give it for a plain name. */
std::string childPath (const std::string& folderPath, std::string_view name);

/** A listing pattern "*<suffix>" matched without regard to ASCII case, as listings on every
    platform match their wildcards.
*/
bool matchesSuffixPattern (std::string_view name, std::string_view suffix);

} // namespace alc
