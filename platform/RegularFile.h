#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace alc::platform
{

/** A read-only stream over a file named by its path's bytes (any bytes, not only UTF-8). It
    opens only regular files: a FIFO, a device or a folder is refused without blocking, so a
    library entry of the wrong kind can never hang the thread that reads it.
*/
class RegularFileInputStream final : public juce::InputStream
{
public:
    /** The stream, or null when the path is not an absolute path to a regular file that can be read. */
    static std::unique_ptr<RegularFileInputStream> open (const std::string& pathBytes);

    ~RegularFileInputStream() override;

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    RegularFileInputStream (std::intptr_t nativeFile, juce::int64 length);

    /** One read of up to maxBytes at offset: the bytes read, 0 at the end, negative on an error. */
    static juce::int64 readAt (std::intptr_t nativeFile, char* destination, int maxBytes, juce::int64 offset);

    std::intptr_t file; // a descriptor on Linux, a HANDLE on Windows
    juce::int64 totalLength;
    juce::int64 position = 0;
};

/** The whole of a regular file, or nothing when it is not one, cannot be read, or is larger
    than maxBytes.
*/
std::optional<std::vector<std::byte>> readRegularFile (const std::string& pathBytes, std::size_t maxBytes);

} // namespace alc::platform
