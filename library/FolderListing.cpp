/*
 * Lists a folder in two stages and offers the path and name helpers that go with it. The platform
 * reader pushes entries through Collector into one character buffer, with their places kept as
 * offsets. finish() then turns the offsets into views and sorts them, so it has to run once, after
 * the last add().
 */
#include "library/FolderListing.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace alc
{

namespace
{
    bool isOnlyFullStops (std::string_view name)
    {
        // An empty name passes too, so add() drops it along with "." and "..".
        return name.find_first_not_of ('.') == std::string_view::npos;
    }

    char lowerAscii (char c)
    {
        // Bytes outside A to Z, those of UTF-8 letters included, pass unchanged.
        return (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c;
    }
} // namespace

void FolderListing::add (std::string_view name, bool isFolder)
{
    if (isOnlyFullStops (name))
        return;

    // Offsets survive the buffer moving as it grows; views taken here would dangle.
    spans.push_back ({names.size(), name.size(), isFolder});
    names.insert (names.end(), name.begin(), name.end());
}

void FolderListing::finish()
{
    // The buffer is complete, so views into it stay valid from here on.
    sortedEntries.reserve (spans.size());
    for (const auto& span : spans)
        sortedEntries.push_back ({std::string_view (names.data() + span.start, span.length), span.isFolder});

    spans = {};
    std::sort (sortedEntries.begin(), sortedEntries.end(),
               [] (const Entry& a, const Entry& b) { return a.name < b.name; });
}

/** Hands the platform's entries to the listing's buffer. */
class FolderListing::Collector final : public platform::FolderEntryReceiver
{
public:
    explicit Collector (FolderListing& l)
        : listing (l)
    {
    }
    void expect (std::size_t count, std::size_t nameBytes) override { listing.reserve (count, nameBytes); }
    void add (std::string_view name, bool isFolder) override { listing.add (name, isFolder); }

private:
    FolderListing& listing;
};

FolderListing::FolderListing (const std::string& folderPath, ListedFolders* listedFolders)
{
    Collector collector (*this);
    std::optional<std::int64_t> modifiedNs;
    folderStatus =
        platform::readFolderEntries (folderPath, collector, listedFolders != nullptr ? &modifiedNs : nullptr);

    // This happens whatever the status, so a folder that failed to open is noted too.
    if (listedFolders != nullptr)
        listedFolders->push_back ({folderPath, modifiedNs});

    finish();
}

void FolderListing::reserve (std::size_t count, std::size_t nameBytes)
{
    // Growing the vectors entry by entry means a series of ever larger allocations per folder,
    // which in a big library adds up to a good part of the scan.
    spans.reserve (spans.size() + count);
    names.reserve (names.size() + nameBytes);
}

std::string childPath (const std::string& folderPath, std::string_view name)
{
    std::string path;
    path.reserve (folderPath.size() + 1 + name.size());
    path += folderPath;

    // An empty folder path gets a separator as well: where that is '/', both "" and "/" joined
    // with "a" give "/a".
    if (path.empty() || path.back() != juce::File::getSeparatorChar())
        path += static_cast<char> (juce::File::getSeparatorChar());

    path += name;
    return path;
}

bool isPathSeparator (char c)
{
    return c == '/' || c == static_cast<char> (juce::File::getSeparatorChar());
}

bool matchesSuffixPattern (std::string_view name, std::string_view suffix)
{
    if (name.size() < suffix.size())
        return false;

    // The length check above keeps this subtraction from wrapping. A name equal to the suffix
    // matches, and "A.JPG" matches ".jpg".
    const auto tail = name.substr (name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (lowerAscii (tail[i]) != lowerAscii (suffix[i]))
            return false;

    return true;
}

} // namespace alc
