#include "platform/FolderEntries.h"

#include "platform/windows/ScopedHandle.h"
#include "platform/windows/WidePaths.h"

namespace alc::platform
{

namespace
{
    struct FolderFacts
    {
        bool isFolder = false;
        std::int64_t modifiedNs = 0;
    };

    /** What the object at path is, links and junctions followed (opening a handle follows them,
        and FILE_FLAG_BACKUP_SEMANTICS lets it open folders); nothing when it cannot be opened.
    */
    std::optional<FolderFacts> factsOf (const std::wstring& path)
    {
        ScopedHandle handle (::CreateFileW (path.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION info {};
        if (! handle.isValid() || ! ::GetFileInformationByHandle (handle.get(), &info))
            return std::nullopt;

        const auto written = (static_cast<std::uint64_t> (info.ftLastWriteTime.dwHighDateTime) << 32) |
                             info.ftLastWriteTime.dwLowDateTime;
        return FolderFacts {(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, nanosecondsSinceEpoch (written)};
    }

    FolderReadStatus statusForError (DWORD error)
    {
        switch (error)
        {
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
                return FolderReadStatus::missing;
            case ERROR_DIRECTORY:
                return FolderReadStatus::notAFolder;
            default:
                return FolderReadStatus::unreadable;
        }
    }

    std::wstring childOf (const std::wstring& folder, const wchar_t* name)
    {
        const auto separated = ! folder.empty() && (folder.back() == L'\\' || folder.back() == L'/');
        return folder + (separated ? L"" : L"\\") + name;
    }
} // namespace

// FindFirstFileEx with the basic information level and large fetches reads a folder in a few
// calls, and its attributes say which entries are folders; only links (reparse points) are
// opened to learn what they point at.
FolderReadStatus readFolderEntries (const std::string& folderPath, FolderEntryReceiver& receiver,
                                    std::optional<std::int64_t>* modifiedNsBefore)
{
    if (modifiedNsBefore != nullptr)
        *modifiedNsBefore = std::nullopt;

    const auto folder = widePath (folderPath);
    if (! folder.has_value())
        return FolderReadStatus::unreadable;

    const auto facts = factsOf (*folder);
    if (! facts.has_value())
        return statusForError (::GetLastError());
    if (! facts->isFolder)
        return FolderReadStatus::notAFolder;

    // Taken before the entries are read: a change made while they are read then shows as a
    // newer time at the next look.
    if (modifiedNsBefore != nullptr)
        *modifiedNsBefore = facts->modifiedNs;

    WIN32_FIND_DATAW found {};
    const auto pattern = childOf (*folder, L"*");
    const auto search = ::FindFirstFileExW (pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                            FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE)
    {
        const auto error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? FolderReadStatus::listed : statusForError (error);
    }

    do
    {
        auto isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        {
            const auto target = factsOf (childOf (*folder, found.cFileName));
            isFolder = target.has_value() && target->isFolder;
        }

        receiver.add (pathBytesFromWide (found.cFileName), isFolder);
    } while (::FindNextFileW (search, &found));

    ::FindClose (search);
    return FolderReadStatus::listed;
}

std::optional<std::int64_t> folderModificationTime (const std::string& folderPath)
{
    const auto folder = widePath (folderPath);
    const auto facts = folder.has_value() ? factsOf (*folder) : std::nullopt;
    if (! facts.has_value() || ! facts->isFolder)
        return std::nullopt;
    return facts->modifiedNs;
}

} // namespace alc::platform
