#include "platform/AtomicFile.h"

#include "platform/windows/ScopedHandle.h"

namespace alc::platform
{

namespace
{
    bool writeAll (HANDLE file, std::string_view bytes)
    {
        while (! bytes.empty())
        {
            const auto piece = static_cast<DWORD> (std::min<std::size_t> (bytes.size(), 1u << 30));
            DWORD written = 0;
            if (! ::WriteFile (file, bytes.data(), piece, &written, nullptr) || written == 0)
                return false;
            bytes.remove_prefix (written);
        }
        return true;
    }
} // namespace

bool replaceFileAtomically (const juce::File& file, std::string_view bytes)
{
    const auto folder = file.getParentDirectory();
    if (! folder.createDirectory())
        return false;

    // A name no other writer picks: the process and a random number, made with CREATE_NEW so an
    // existing file is never reused.
    const auto temporary = folder.getChildFile (file.getFileName() + "." +
                                                juce::String::toHexString (juce::Random().nextInt64()) + ".tmp");
    const auto temporaryPath = temporary.getFullPathName();

    ScopedHandle handle (::CreateFileW (temporaryPath.toWideCharPointer(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (! handle.isValid())
        return false;

    const auto written = writeAll (handle.get(), bytes) && ::FlushFileBuffers (handle.get());
    handle.reset();

    // The rename is what a reader sees: the old whole file until it is done, the new one after.
    // MOVEFILE_WRITE_THROUGH returns only once the move is on the disk.
    if (! written || ! ::MoveFileExW (temporaryPath.toWideCharPointer(), file.getFullPathName().toWideCharPointer(),
                                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    {
        ::DeleteFileW (temporaryPath.toWideCharPointer());
        return false;
    }

    return true;
}

} // namespace alc::platform
