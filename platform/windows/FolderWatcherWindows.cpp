#include "platform/FolderWatcher.h"

#include "platform/windows/ScopedHandle.h"
#include "platform/windows/WidePaths.h"
#include "support/DiagnosticLog.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace alc::platform
{

namespace
{
    using Clock = std::chrono::steady_clock;

    constexpr int missingRootRetryMs = 2000;

    // Names, not contents: a scan reads only which entries a folder has.
    constexpr DWORD watchedChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;

    void log (const juce::String& message)
    {
        DiagnosticLog::getInstance().log ("[WATCHER] " + message);
    }

    /** Whether a change at relative (a path below the library folder) is at a level a scan reads:
        an entry of the library folder, of a pack, of a pack's folders or of a project folder,
        and not inside a hidden folder below the library folder.
    */
    bool isWatchedLevel (std::wstring_view relative)
    {
        int level = 1;
        for (std::size_t start = 0;;)
        {
            const auto end = relative.find (L'\\', start);
            if (end == std::wstring_view::npos)
                return level <= FolderWatcher::deepestLevel + 1;
            if (end > start && relative[start] == L'.')
                return false;
            start = end + 1;
            ++level;
        }
    }

    /** Which folder a handle is: its volume and file index. */
    std::optional<std::pair<DWORD, std::uint64_t>> identityOf (HANDLE handle)
    {
        BY_HANDLE_FILE_INFORMATION info {};
        if (! ::GetFileInformationByHandle (handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return std::nullopt;
        return std::pair {info.dwVolumeSerialNumber,
                          (static_cast<std::uint64_t> (info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    }

    HANDLE openFolder (const std::wstring& path, DWORD flags)
    {
        return ::CreateFileW (path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    }
} // namespace

// One watch on the whole tree (ReadDirectoryChangesW with its subtree flag) replaces the Linux
// watcher's watch per folder, so there is no walk through the folders and no bound on how many
// are watched; changes below the levels a scan reads are filtered out here.
class FolderWatcher::Impl
{
public:
    Impl (std::string rootBytes, std::function<void()> changedCallback)
        : root (std::move (rootBytes)),
          changed (std::move (changedCallback)),
          stop (::CreateEventW (nullptr, TRUE, FALSE, nullptr)),
          readDone (::CreateEventW (nullptr, TRUE, FALSE, nullptr))
    {
        thread = std::thread ([this] { run(); });
    }

    ~Impl()
    {
        ::SetEvent (stop.get());
        thread.join();
    }

private:
    void run()
    {
        const auto path = absoluteWidePath (root);
        if (! path.has_value() || ! stop.isValid() || ! readDone.isValid())
        {
            log ("cannot watch " + juce::String::fromUTF8 (root.data(), (int) root.size()));
            ::WaitForSingleObject (stop.get(), INFINITE);
            return;
        }

        // Whatever changed before the watch began went unseen, so its start counts as a change.
        auto watching = startWatching (*path);
        std::optional<Clock::time_point> burstStart = Clock::now(), lastChange = burstStart;

        for (;;)
        {
            DWORD timeoutMs = INFINITE;
            if (lastChange.has_value())
                timeoutMs = static_cast<DWORD> (
                    std::max<Clock::rep> (0, std::chrono::duration_cast<std::chrono::milliseconds> (
                                                 reportTime (*burstStart, *lastChange) - Clock::now())
                                                     .count() +
                                                 1));
            else if (! watching)
                timeoutMs = missingRootRetryMs;

            const HANDLE events[] = {stop.get(), readDone.get()};
            const auto woken = ::WaitForMultipleObjects (watching ? 2 : 1, events, FALSE, timeoutMs);
            if (woken == WAIT_OBJECT_0)
                break;

            auto sawChange = false;
            if (watching && woken == WAIT_OBJECT_0 + 1)
            {
                sawChange = readChanges();
                if (! readNext())
                {
                    stopWatching();
                    watching = false;
                    sawChange = true;
                }
            }
            else if (! watching && ! lastChange.has_value() && woken == WAIT_TIMEOUT)
            {
                sawChange = watching = startWatching (*path);
            }

            const auto now = Clock::now();
            if (sawChange)
            {
                if (! burstStart.has_value())
                    burstStart = now;
                lastChange = now;
            }

            // A steady stream of changes is still reported every so often, not only at its end.
            if (lastChange.has_value() && now >= reportTime (*burstStart, *lastChange))
            {
                burstStart.reset();
                lastChange.reset();

                if (watching && ! isStillAt (*path))
                {
                    stopWatching();
                    watching = false;
                }

                changed();
            }
        }

        stopWatching();
    }

    static Clock::time_point reportTime (Clock::time_point burstStart, Clock::time_point lastChange)
    {
        return std::min (lastChange + std::chrono::milliseconds (quietPeriodMs),
                         burstStart + std::chrono::milliseconds (longestDelayMs));
    }

    bool startWatching (const std::wstring& path)
    {
        folder.reset (openFolder (path, FILE_FLAG_OVERLAPPED));
        if (! folder.isValid())
            return false;

        if (readNext())
            return true;

        folder.reset();
        return false;
    }

    bool readNext()
    {
        ::ResetEvent (readDone.get());
        pending = {};
        pending.hEvent = readDone.get();
        reading = ::ReadDirectoryChangesW (folder.get(), buffer, sizeof (buffer), TRUE, watchedChanges, nullptr,
                                           &pending, nullptr) != 0;
        return reading;
    }

    /** True when the finished read reported a change a scan would see, or lost changes (the
        buffer overflowed, or the folder went away).
    */
    bool readChanges()
    {
        DWORD bytes = 0;
        const auto finished = ::GetOverlappedResult (folder.get(), &pending, &bytes, FALSE);
        reading = false;
        if (! finished || bytes == 0)
            return true;

        auto sawChange = false;
        for (DWORD offset = 0;;)
        {
            const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*> (buffer + offset);
            const std::wstring_view name (record->FileName, record->FileNameLength / sizeof (WCHAR));
            sawChange = sawChange || (record->Action != FILE_ACTION_MODIFIED && isWatchedLevel (name));

            if (record->NextEntryOffset == 0)
                return sawChange;
            offset += record->NextEntryOffset;
        }
    }

    void stopWatching()
    {
        if (reading)
        {
            // The buffer belongs to the system until the cancelled read has finished.
            DWORD ignored = 0;
            ::CancelIoEx (folder.get(), &pending);
            ::GetOverlappedResult (folder.get(), &pending, &ignored, TRUE);
            reading = false;
        }
        folder.reset();
    }

    /** Whether the library folder's path still names the folder being watched (not moved away,
        nor replaced).
    */
    bool isStillAt (const std::wstring& path)
    {
        const ScopedHandle current (openFolder (path, 0));
        const auto now = current.isValid() ? identityOf (current.get()) : std::nullopt;
        return now.has_value() && now == identityOf (folder.get());
    }

    const std::string root;
    const std::function<void()> changed;
    ScopedHandle stop, readDone, folder;
    OVERLAPPED pending {};
    bool reading = false;
    alignas (DWORD) char buffer[65536]; // the most a network share delivers at once
    std::thread thread;
};

FolderWatcher::FolderWatcher (std::string rootBytes, std::function<void()> changed)
    : impl (std::make_unique<Impl> (std::move (rootBytes), std::move (changed)))
{
}

FolderWatcher::~FolderWatcher() = default;

} // namespace alc::platform
