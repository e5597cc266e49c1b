#include "platform/FolderEntries.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace alc::platform
{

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

    FolderReadStatus statusForOpenError (int error)
    {
        switch (error)
        {
            case ENOENT:
                return FolderReadStatus::missing;
            case ENOTDIR:
                return FolderReadStatus::notAFolder;
            default:
                return FolderReadStatus::unreadable;
        }
    }

    void announce (FolderEntryReceiver& receiver, const char* records, long bytes)
    {
        std::size_t count = 0, nameBytes = 0;

        for (long offset = 0; offset < bytes;)
        {
            const auto* entry = reinterpret_cast<const dirent64*> (records + offset);
            offset += entry->d_reclen;
            ++count;
            nameBytes += std::strlen (entry->d_name);
        }

        receiver.expect (count, nameBytes);
    }
} // namespace

// The entries are read straight into a stack buffer, because opendir's buffer allocation for
// each of the many small folders costs noticeably in a big library; their types come from the
// listing itself, so only links and unknown types are stat-ed.
FolderReadStatus readFolderEntries (const std::string& folderPath, FolderEntryReceiver& receiver,
                                    std::optional<std::int64_t>* modifiedNsBefore)
{
    const auto descriptor = ::open (folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto status = descriptor < 0 ? statusForOpenError (errno) : FolderReadStatus::listed;

    // Taken on the open folder before its entries are read: a change made while they are read
    // then shows as a newer time at the next look.
    if (modifiedNsBefore != nullptr)
    {
        struct stat info;
        *modifiedNsBefore = std::nullopt;
        if (descriptor >= 0 && ::fstat (descriptor, &info) == 0)
            *modifiedNsBefore = modificationTimeOf (info);
    }

    if (descriptor < 0)
        return status;

    alignas (dirent64) char buffer[16384];

    for (;;)
    {
        const auto bytes = ::getdents64 (descriptor, buffer, sizeof (buffer));
        if (bytes <= 0)
            break;

        announce (receiver, buffer, bytes);

        for (decltype (bytes + 0) offset = 0; offset < bytes;)
        {
            const auto* entry = reinterpret_cast<const dirent64*> (buffer + offset);
            offset += entry->d_reclen;
            receiver.add (entry->d_name, isFolderEntry (descriptor, entry->d_name, entry->d_type));
        }
    }

    ::close (descriptor);
    return status;
}

std::optional<std::int64_t> folderModificationTime (const std::string& folderPath)
{
    struct stat info;
    if (::stat (folderPath.c_str(), &info) != 0)
        return std::nullopt;

    return modificationTimeOf (info);
}

} // namespace alc::platform
