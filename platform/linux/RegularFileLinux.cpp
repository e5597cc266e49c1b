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

RegularFileInputStream::RegularFileInputStream (std::intptr_t descriptor, juce::int64 length)
    : file (descriptor),
      totalLength (length)
{
}

RegularFileInputStream::~RegularFileInputStream()
{
    ::close (static_cast<int> (file));
}

int RegularFileInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0)
        return 0;

    auto* destination = static_cast<char*> (destBuffer);
    int total = 0;

    while (total < maxBytesToRead)
    {
        const auto got = ::pread (static_cast<int> (file), destination + total,
                                  static_cast<size_t> (maxBytesToRead - total), position);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;

        total += static_cast<int> (got);
        position += got;
    }

    return total;
}

} // namespace alc::platform
