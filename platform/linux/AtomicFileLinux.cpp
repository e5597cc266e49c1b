/*
 * Writes the bytes to a new temporary file, flushes it to disk and renames it over the target, so
 * a reader finds either the old contents or the new, not a half-written file.
 */
#include "platform/AtomicFile.h"
#include "platform/linux/WriteAll.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace alc::platform
{

namespace
{
    void syncFolder (const juce::File& folder)
    {
        // Makes the rename itself durable; a folder that cannot be opened only loses that.
        const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }
} // namespace

bool replaceFileAtomically (const juce::File& file, std::string_view bytes)
{
    const auto folder = file.getParentDirectory();
    if (! folder.createDirectory())
        return false;

    // Beside the target, because rename cannot cross file systems; mkostemp replaces the six X's
    // in place.
    auto temporaryPath = (file.getFullPathName() + ".XXXXXX").toStdString();
    const auto fd = ::mkostemp (temporaryPath.data(), O_CLOEXEC);
    if (fd < 0)
        return false;

    // Closing is a statement of its own, so the descriptor is released even when writing or fsync
    // failed.
    const auto written = writeAll (fd, bytes) && ::fsync (fd) == 0;
    const auto closed = ::close (fd) == 0;

    if (! (written && closed) || ::rename (temporaryPath.c_str(), file.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (temporaryPath.c_str());
        return false;
    }

    syncFolder (folder);
    return true;
}

} // namespace alc::platform
