#include "platform/RegularFile.h"

#include "platform/windows/ScopedHandle.h"
#include "platform/windows/WidePaths.h"

namespace alc::platform
{

std::unique_ptr<RegularFileInputStream> RegularFileInputStream::open (const std::string& pathBytes)
{
    const auto path = absoluteWidePath (pathBytes);
    if (! path.has_value())
        return nullptr;

    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened at all. Others may read, write,
    // rename and delete the file while it is open, as on Linux, so a library being edited or a
    // cache being replaced never fails because a preview is reading.
    ScopedHandle handle (::CreateFileW (path->c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (! handle.isValid())
        return nullptr;

    // Judged on the open handle: a name such as "NUL", "CON" or a pipe opens a device, never a
    // file on a disk.
    LARGE_INTEGER size {};
    if (::GetFileType (handle.get()) != FILE_TYPE_DISK || ! ::GetFileSizeEx (handle.get(), &size))
        return nullptr;

    return std::unique_ptr<RegularFileInputStream> (
        new RegularFileInputStream (reinterpret_cast<std::intptr_t> (handle.release()), size.QuadPart));
}

RegularFileInputStream::~RegularFileInputStream()
{
    ::CloseHandle (reinterpret_cast<HANDLE> (file));
}

juce::int64 RegularFileInputStream::readAt (std::intptr_t nativeFile, char* destination, int maxBytes,
                                            juce::int64 offset)
{
    // An offset in the OVERLAPPED record makes a read at a position, as pread does.
    OVERLAPPED at {};
    at.Offset = static_cast<DWORD> (offset & 0xffffffff);
    at.OffsetHigh = static_cast<DWORD> (offset >> 32);

    DWORD got = 0;
    if (! ::ReadFile (reinterpret_cast<HANDLE> (nativeFile), destination, static_cast<DWORD> (maxBytes), &got, &at))
        return -1;
    return static_cast<juce::int64> (got);
}

} // namespace alc::platform
