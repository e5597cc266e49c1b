#include "platform/SharedLogFile.h"
#include "platform/linux/WriteAll.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace alc::platform
{

namespace
{
    constexpr int rotationLockAttempts = 50;

    /** The lock file's descriptor, or -1. Read-only is enough for flock, and works on a lock
        file made by another user.
    */
    int openLockFile (const juce::File& logFile)
    {
        const auto path = logFile.getFullPathName() + ".lock";
        return ::open (path.toRawUTF8(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    }

    bool takeLock (int lockFd, int operation)
    {
        while (::flock (lockFd, operation | LOCK_NB) != 0)
            if (errno != EINTR)
                return false;
        return true;
    }
} // namespace

bool appendToSharedLog (const juce::File& logFile, std::string_view bytes)
{
    const auto lockFd = openLockFile (logFile);
    if (lockFd < 0)
        return false;

    auto appended = false;
    if (takeLock (lockFd, LOCK_SH))
    {
        const auto fd = ::open (logFile.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            writeAll (fd, bytes);
            ::close (fd);
            appended = true;
        }
    }

    ::close (lockFd); // releases the lock
    return appended;
}

bool rotateSharedLog (const juce::File& logFile, const juce::File& oldLogFile, juce::int64 thresholdBytes)
{
    const auto lockFd = openLockFile (logFile);
    if (lockFd < 0)
        return false;

    // Writers hold the lock for one write at a time; wait that long, never longer.
    auto locked = false;
    for (int attempt = 0; attempt < rotationLockAttempts && ! locked; ++attempt)
    {
        locked = takeLock (lockFd, LOCK_EX);
        if (! locked)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    // Decided under the lock: a process that rotated first has left a small or no log.
    struct stat status;
    const auto rotated =
        locked && ::lstat (logFile.getFullPathName().toRawUTF8(), &status) == 0 && S_ISREG (status.st_mode) &&
        status.st_size > thresholdBytes &&
        ::rename (logFile.getFullPathName().toRawUTF8(), oldLogFile.getFullPathName().toRawUTF8()) == 0;

    ::close (lockFd);
    return rotated;
}

} // namespace alc::platform
