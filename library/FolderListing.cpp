#include "library/FolderListing.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if ! JUCE_WINDOWS
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace alc
{

namespace
{
    bool isOnlyFullStops (std::string_view name)
    {
        return name.find_first_not_of ('.') == std::string_view::npos;
    }

    char lowerAscii (char c)
    {
        return (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c;
    }
} // namespace

void FolderListing::add (std::string_view name, bool isFolder)
{
    if (isOnlyFullStops (name))
        return;

    spans.push_back ({names.size(), name.size(), isFolder});
    names.insert (names.end(), name.begin(), name.end());
}

#if JUCE_LINUX
void FolderListing::reserveFor (const char* records, long bytes)
{
    // Growing the vectors entry by entry means a series of ever larger allocations per folder,
    // which in a big library adds up to a good part of the scan.
    std::size_t count = 0, nameBytes = 0;

    for (long offset = 0; offset < bytes;)
    {
        const auto* entry = reinterpret_cast<const dirent64*> (records + offset);
        offset += entry->d_reclen;
        ++count;
        nameBytes += std::strlen (entry->d_name);
    }

    spans.reserve (spans.size() + count);
    names.reserve (names.size() + nameBytes);
}
#endif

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

#if JUCE_WINDOWS

namespace
{
    std::optional<std::int64_t> modificationTimeOf (const juce::File& folder)
    {
        if (! folder.isDirectory())
            return std::nullopt;

        return folder.getLastModificationTime().toMilliseconds() * 1000000;
    }
} // namespace

FolderListing::FolderListing (const std::string& folderPath, ListedFolders* listedFolders)
{
    const juce::File folder (juce::String::fromUTF8 (folderPath.data(), (int) folderPath.size()));

    if (listedFolders != nullptr)
        listedFolders->push_back ({folderPath, modificationTimeOf (folder)});

    if (! folder.isDirectory())
        folderStatus = folder.exists() ? Status::notAFolder : Status::missing;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::yes))
        add (entry.getFile().getFileName().toStdString(), entry.isDirectory());

    finish();
}

std::optional<std::int64_t> folderModificationTime (const std::string& folderPath)
{
    return modificationTimeOf (juce::File (juce::String::fromUTF8 (folderPath.data(), (int) folderPath.size())));
}

#else

namespace
{
    /** Whether an entry is a folder, asking the file system only about links (followed) and
        entries whose type the listing did not say.
    */
    bool isFolderEntry (int folderDescriptor, const char* name, unsigned char type)
    {
        if (type != DT_LNK && type != DT_UNKNOWN)
            return type == DT_DIR;

        struct stat info;
        return ::fstatat (folderDescriptor, name, &info, 0) == 0 && S_ISDIR (info.st_mode);
    }

    std::optional<std::int64_t> modificationTimeOf (const struct stat& info)
    {
        if (! S_ISDIR (info.st_mode))
            return std::nullopt;

        return static_cast<std::int64_t> (info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    }

    FolderListing::Status statusForOpenError (int error)
    {
        switch (error)
        {
            case ENOENT:
                return FolderListing::Status::missing;
            case ENOTDIR:
                return FolderListing::Status::notAFolder;
            default:
                return FolderListing::Status::unreadable;
        }
    }

    /** Notes the open folder's time before its entries are read: a change made while they are
        read then shows as a newer time at the next look.
    */
    void noteListedFolder (ListedFolders* listedFolders, const std::string& folderPath, int descriptor)
    {
        if (listedFolders == nullptr)
            return;

        struct stat info;
        std::optional<std::int64_t> time;
        if (descriptor >= 0 && ::fstat (descriptor, &info) == 0)
            time = modificationTimeOf (info);

        listedFolders->push_back ({folderPath, time});
    }
} // namespace

// Reading the entries' types from the listing itself, and stat-ing only links and unknown types,
// keeps a scan close to the cost of merely walking the tree: juce::RangedDirectoryIterator stats
// every entry. On Linux the entries are read straight into a stack buffer, because opendir's
// buffer allocation for each of the many small folders costs noticeably in a big library.
FolderListing::FolderListing (const std::string& folderPath, ListedFolders* listedFolders)
{
#if JUCE_LINUX
    const auto descriptor = ::open (folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        folderStatus = statusForOpenError (errno);

    noteListedFolder (listedFolders, folderPath, descriptor);

    if (descriptor >= 0)
    {
        alignas (dirent64) char buffer[16384];

        for (;;)
        {
            const auto bytes = ::getdents64 (descriptor, buffer, sizeof (buffer));
            if (bytes <= 0)
                break;

            reserveFor (buffer, bytes);

            for (decltype (bytes + 0) offset = 0; offset < bytes;)
            {
                const auto* entry = reinterpret_cast<const dirent64*> (buffer + offset);
                offset += entry->d_reclen;
                add (entry->d_name, isFolderEntry (descriptor, entry->d_name, entry->d_type));
            }
        }

        ::close (descriptor);
    }
#else
    auto* dir = ::opendir (folderPath.c_str());
    if (dir == nullptr)
        folderStatus = statusForOpenError (errno);

    noteListedFolder (listedFolders, folderPath, dir != nullptr ? ::dirfd (dir) : -1);

    if (dir != nullptr)
    {
        const auto descriptor = ::dirfd (dir);

        while (auto* entry = ::readdir (dir))
            add (entry->d_name, isFolderEntry (descriptor, entry->d_name, entry->d_type));

        ::closedir (dir);
    }
#endif

    finish();
}

std::optional<std::int64_t> folderModificationTime (const std::string& folderPath)
{
    struct stat info;
    if (::stat (folderPath.c_str(), &info) != 0)
        return std::nullopt;

    return modificationTimeOf (info);
}

#endif

std::string childPath (const std::string& folderPath, std::string_view name)
{
    std::string path;
    path.reserve (folderPath.size() + 1 + name.size());
    path += folderPath;

    if (path.empty() || path.back() != juce::File::getSeparatorChar())
        path += static_cast<char> (juce::File::getSeparatorChar());

    path += name;
    return path;
}

bool matchesSuffixPattern (std::string_view name, std::string_view suffix)
{
    if (name.size() < suffix.size())
        return false;

    const auto tail = name.substr (name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (lowerAscii (tail[i]) != lowerAscii (suffix[i]))
            return false;

    return true;
}

} // namespace alc
