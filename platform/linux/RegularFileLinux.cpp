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

RegularFileInputStream::RegularFileInputStream (int descriptor, juce::int64 length)
    : fd (descriptor),
      totalLength (length)
{
}

RegularFileInputStream::~RegularFileInputStream()
{
    ::close (fd);
}

juce::int64 RegularFileInputStream::getTotalLength()
{
    return totalLength;
}

bool RegularFileInputStream::isExhausted()
{
    return position >= totalLength;
}

int RegularFileInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0)
        return 0;

    auto* destination = static_cast<char*> (destBuffer);
    int total = 0;

    while (total < maxBytesToRead)
    {
        const auto got = ::pread (fd, destination + total, static_cast<size_t> (maxBytesToRead - total), position);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;

        total += static_cast<int> (got);
        position += got;
    }

    return total;
}

juce::int64 RegularFileInputStream::getPosition()
{
    return position;
}

bool RegularFileInputStream::setPosition (juce::int64 newPosition)
{
    position = juce::jlimit<juce::int64> (0, totalLength, newPosition);
    return true;
}

std::optional<std::vector<std::byte>> readRegularFile (const std::string& pathBytes, std::size_t maxBytes)
{
    auto stream = RegularFileInputStream::open (pathBytes);
    if (stream == nullptr)
        return std::nullopt;

    const auto length = stream->getTotalLength();
    if (length < 0 || static_cast<juce::uint64> (length) > maxBytes)
        return std::nullopt;

    std::vector<std::byte> bytes (static_cast<std::size_t> (length));
    std::size_t done = 0;

    // read() takes an int count: large files are read in pieces.
    while (done < bytes.size())
    {
        const auto piece = static_cast<int> (std::min<std::size_t> (bytes.size() - done, 1 << 30));
        const auto got = stream->read (bytes.data() + done, piece);
        if (got <= 0)
            return std::nullopt;
        done += static_cast<std::size_t> (got);
    }

    return bytes;
}

} // namespace alc::platform
