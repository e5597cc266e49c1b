/*
 * Builds a file's stamp from a single stat call, with both times in nanoseconds; a path that does
 * not lead to a regular file gives none.
 */
#include "platform/FileStamp.h"

#include <sys/stat.h>

namespace alc::platform
{

namespace
{
    std::int64_t nanoseconds (const timespec& time)
    {
        // Widened before multiplying; 2 s and 5 ns give 2000000005.
        return static_cast<std::int64_t> (time.tv_sec) * 1000000000 + time.tv_nsec;
    }
} // namespace

std::optional<FileStamp> fileStamp (const std::string& pathBytes)
{
    // A relative path would depend on the working directory, and c_str() would end at an embedded
    // null, naming another file.
    if (pathBytes.empty() || pathBytes.front() != '/' || pathBytes.find ('\0') != std::string::npos)
        return std::nullopt;

    // stat never opens the file, so a FIFO or a device cannot block it.
    struct stat info
    {
    };
    if (::stat (pathBytes.c_str(), &info) != 0 || ! S_ISREG (info.st_mode))
        return std::nullopt;

    return FileStamp {static_cast<std::uint64_t> (info.st_dev), static_cast<std::uint64_t> (info.st_ino),
                      static_cast<std::int64_t> (info.st_size), nanoseconds (info.st_mtim), nanoseconds (info.st_ctim)};
}

bool setModificationTime (const juce::File& fileOrFolder, juce::Time time)
{
    return fileOrFolder.setLastModificationTime (time);
}

} // namespace alc::platform
