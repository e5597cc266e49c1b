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

RegularFileInputStream::RegularFileInputStream (std::intptr_t nativeFile, juce::int64 length)
    : file (nativeFile),
      totalLength (length)
{
}

RegularFileInputStream::~RegularFileInputStream()
{
    ::CloseHandle (reinterpret_cast<HANDLE> (file));
}

int RegularFileInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0)
        return 0;

    auto* destination = static_cast<char*> (destBuffer);
    int total = 0;

    while (total < maxBytesToRead)
    {
        // An offset in the OVERLAPPED record makes a read at a position, as pread does.
        OVERLAPPED at {};
        at.Offset = static_cast<DWORD> (position & 0xffffffff);
        at.OffsetHigh = static_cast<DWORD> (position >> 32);

        DWORD got = 0;
        if (! ::ReadFile (reinterpret_cast<HANDLE> (file), destination + total,
                          static_cast<DWORD> (maxBytesToRead - total), &got, &at) ||
            got == 0)
            break;

        total += static_cast<int> (got);
        position += got;
    }

    return total;
}

} // namespace alc::platform
