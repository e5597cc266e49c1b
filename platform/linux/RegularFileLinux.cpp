#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace alc::platform
{

std::unique_ptr<RegularFileInputStream> RegularFileInputStream::open (const std::string& pathBytes)
{
    if (pathBytes.empty() || pathBytes.front() != '/' || pathBytes.find ('\0') != std::string::npos)
        return nullptr;

    // Non-blocking, so opening a FIFO returns at once instead of waiting for a writer; the
    // kind is then judged on the open descriptor, so nothing can be swapped in between.
    const auto descriptor = ::open (pathBytes.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        return nullptr;

    struct stat info
    {
    };
    if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (descriptor);
        return nullptr;
    }

    return std::unique_ptr<RegularFileInputStream> (new RegularFileInputStream (descriptor, info.st_size));
}

RegularFileInputStream::~RegularFileInputStream()
{
    ::close (static_cast<int> (file));
}

juce::int64 RegularFileInputStream::readAt (std::intptr_t nativeFile, char* destination, int maxBytes,
                                            juce::int64 offset)
{
    for (;;)
    {
        const auto got = ::pread (static_cast<int> (nativeFile), destination, static_cast<size_t> (maxBytes), offset);
        if (got >= 0 || errno != EINTR)
            return static_cast<juce::int64> (got);
    }
}

} // namespace alc::platform
