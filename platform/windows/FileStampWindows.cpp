#include "platform/FileStamp.h"

#include "platform/windows/ScopedHandle.h"
#include "platform/windows/WidePaths.h"

namespace alc::platform
{

namespace
{
    std::uint64_t joined (DWORD high, DWORD low)
    {
        return (static_cast<std::uint64_t> (high) << 32) | low;
    }
} // namespace

std::optional<FileStamp> fileStamp (const std::string& pathBytes)
{
    const auto path = absoluteWidePath (pathBytes);
    if (! path.has_value())
        return std::nullopt;

    // Opened only to read its attributes, which never blocks on a device and never locks the
    // file for anyone else.
    ScopedHandle handle (::CreateFileW (path->c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (! handle.isValid() || ::GetFileType (handle.get()) != FILE_TYPE_DISK)
        return std::nullopt;

    BY_HANDLE_FILE_INFORMATION info {};
    if (! ::GetFileInformationByHandle (handle.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;

    const auto written =
        nanosecondsSinceEpoch (joined (info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));

    // The change time moves with every write and every change of the file's metadata, and no
    // program can set it back; a file system that keeps none gives the write time again.
    FILE_BASIC_INFO basic {};
    const auto changed = ::GetFileInformationByHandleEx (handle.get(), FileBasicInfo, &basic, sizeof (basic)) &&
                                 basic.ChangeTime.QuadPart != 0
                             ? nanosecondsSinceEpoch (static_cast<std::uint64_t> (basic.ChangeTime.QuadPart))
                             : written;

    return FileStamp {info.dwVolumeSerialNumber, joined (info.nFileIndexHigh, info.nFileIndexLow),
                      static_cast<std::int64_t> (joined (info.nFileSizeHigh, info.nFileSizeLow)), written, changed};
}

bool setModificationTime (const juce::File& fileOrFolder, juce::Time time)
{
    // Only a handle opened with backup semantics can be a folder's.
    ScopedHandle handle (::CreateFileW (fileOrFolder.getFullPathName().toWideCharPointer(), FILE_WRITE_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (! handle.isValid())
        return false;

    // 100 ns steps since 1601.
    constexpr std::int64_t stepsFrom1601To1970 = 116444736000000000LL;
    const auto steps = static_cast<std::uint64_t> (time.toMilliseconds() * 10000 + stepsFrom1601To1970);
    const FILETIME modified {static_cast<DWORD> (steps & 0xffffffff), static_cast<DWORD> (steps >> 32)};
    return ::SetFileTime (handle.get(), nullptr, nullptr, &modified) != 0;
}

} // namespace alc::platform
