#include "platform/SharedLogFile.h"

#include "platform/windows/ScopedHandle.h"

#include <chrono>
#include <thread>

namespace alc::platform
{

namespace
{
    constexpr int rotationLockAttempts = 50;
    constexpr DWORD everyShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

    ScopedHandle openLockFile (const juce::File& logFile)
    {
        const auto path = logFile.getFullPathName() + ".lock";
        return ScopedHandle (::CreateFileW (path.toWideCharPointer(), GENERIC_READ, everyShare, nullptr, OPEN_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    }

    /** A lock on the lock file's first byte, the counterpart of flock: shared or exclusive, and
        never waited for. It goes with the handle.
    */
    bool takeLock (HANDLE lockFile, bool exclusive)
    {
        OVERLAPPED at {};
        const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
        return ::LockFileEx (lockFile, flags, 0, 1, 0, &at) != 0;
    }
} // namespace

bool appendToSharedLog (const juce::File& logFile, std::string_view bytes)
{
    const auto lock = openLockFile (logFile);
    if (! lock.isValid() || ! takeLock (lock.get(), false))
        return false;

    // FILE_APPEND_DATA without write access puts every write at the end as it is then, as
    // O_APPEND does. FILE_SHARE_DELETE lets a rotation rename the file while others have it open.
    ScopedHandle file (::CreateFileW (logFile.getFullPathName().toWideCharPointer(), FILE_APPEND_DATA, everyShare,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (! file.isValid())
        return false;

    while (! bytes.empty())
    {
        DWORD written = 0;
        const auto piece = static_cast<DWORD> (std::min<std::size_t> (bytes.size(), 1u << 30));
        if (! ::WriteFile (file.get(), bytes.data(), piece, &written, nullptr) || written == 0)
            break;
        bytes.remove_prefix (written);
    }
    return true;
}

bool rotateSharedLog (const juce::File& logFile, const juce::File& oldLogFile, juce::int64 thresholdBytes)
{
    const auto lock = openLockFile (logFile);
    if (! lock.isValid())
        return false;

    // Writers hold the lock for one write at a time; wait that long, never longer.
    auto locked = false;
    for (int attempt = 0; attempt < rotationLockAttempts && ! locked; ++attempt)
    {
        locked = takeLock (lock.get(), true);
        if (! locked)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    if (! locked)
        return false;

    // Decided under the lock: a process that rotated first has left a small or no log.
    WIN32_FILE_ATTRIBUTE_DATA status {};
    const auto path = logFile.getFullPathName();
    if (! ::GetFileAttributesExW (path.toWideCharPointer(), GetFileExInfoStandard, &status) ||
        (status.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return false;

    const auto size =
        static_cast<juce::int64> ((static_cast<std::uint64_t> (status.nFileSizeHigh) << 32) | status.nFileSizeLow);
    return size > thresholdBytes &&
           ::MoveFileExW (path.toWideCharPointer(), oldLogFile.getFullPathName().toWideCharPointer(),
                          MOVEFILE_REPLACE_EXISTING) != 0;
}

} // namespace alc::platform
