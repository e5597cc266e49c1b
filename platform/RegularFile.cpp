/*
 * Reads files through a stream that keeps its own position and hands it to every low-level read as
 * the offset. The length is fixed at construction and bounds seeking. The whole-file reader builds
 * on this stream and returns either all the bytes or nothing.
 */
#include "platform/RegularFile.h"

#include <algorithm>

namespace alc::platform
{

RegularFileInputStream::RegularFileInputStream (std::intptr_t nativeFile, juce::int64 length)
    : file (nativeFile),
      totalLength (length)
{
}

int RegularFileInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0)
        return 0;

    auto* destination = static_cast<char*> (destBuffer);
    int total = 0;

    // A file may hand over fewer bytes than asked for in one read without being at its end.
    while (total < maxBytesToRead)
    {
        const auto got = readAt (file, destination + total, maxBytesToRead - total, position);
        // The end and an error both stop here, so an error after some bytes shows only as a short
        // count.
        if (got <= 0)
            break;

        total += static_cast<int> (got);
        position += got;
    }

    return total;
}

juce::int64 RegularFileInputStream::getTotalLength()
{
    return totalLength;
}

bool RegularFileInputStream::isExhausted()
{
    return position >= totalLength;
}

juce::int64 RegularFileInputStream::getPosition()
{
    return position;
}

bool RegularFileInputStream::setPosition (juce::int64 newPosition)
{
    // Out-of-range targets are clamped, not refused: -5 lands on 0.
    position = juce::jlimit<juce::int64> (0, totalLength, newPosition);
    return true;
}

std::optional<std::vector<std::byte>> readRegularFile (const std::string& pathBytes, std::size_t maxBytes)
{
    auto stream = RegularFileInputStream::open (pathBytes);
    if (stream == nullptr)
        return std::nullopt;

    const auto length = stream->getTotalLength();
    // The sign is tested before the cast, which would turn a negative length into a huge one.
    if (length < 0 || static_cast<juce::uint64> (length) > maxBytes)
        return std::nullopt;

    std::vector<std::byte> bytes (static_cast<std::size_t> (length));
    std::size_t done = 0;

    // read() takes an int count: large files are read in pieces.
    while (done < bytes.size())
    {
        // Pieces are at most 1 GiB, so 2.5 GiB takes three rounds.
        const auto piece = static_cast<int> (std::min<std::size_t> (bytes.size() - done, 1 << 30));
        const auto got = stream->read (bytes.data() + done, piece);
        // Running dry before the expected length gives nothing, not a partly filled buffer; an
        // empty file skips the loop and gives an empty vector.
        if (got <= 0)
            return std::nullopt;
        done += static_cast<std::size_t> (got);
    }

    return bytes;
}

} // namespace alc::platform
