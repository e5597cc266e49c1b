#include "platform/FolderWatcher.h"

#include "platform/windows/ScopedHandle.h"
#include "platform/windows/WidePaths.h"
#include "support/DiagnosticLog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace alc::platform
{

namespace
{
    using Clock = std::chrono::steady_clock;
    using Identity = std::pair<DWORD, std::uint64_t>; // volume serial and file index

    constexpr int missingRootRetryMs = 2000;
    constexpr int cancelWaitMs = 1000;

    // Names, not contents: a scan reads only which entries a folder has.
    constexpr DWORD watchedChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;

    // The library folder sees whole packs arrive; a buffer that overflows only means "changed".
    constexpr std::size_t rootBufferBytes = 65536;
    constexpr std::size_t folderBufferBytes = 4096;

    void log (const juce::String& message)
    {
        DiagnosticLog::getInstance().log ("[WATCHER] " + message);
    }

    HANDLE openFolder (const std::wstring& path, DWORD flags)
    {
        return ::CreateFileW (path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    }

    std::optional<Identity> identityOf (HANDLE handle)
    {
        BY_HANDLE_FILE_INFORMATION info {};
        if (! ::GetFileInformationByHandle (handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return std::nullopt;
        return Identity {info.dwVolumeSerialNumber,
                         (static_cast<std::uint64_t> (info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    }

    std::optional<Identity> identityAt (const std::wstring& path)
    {
        const ScopedHandle folder (openFolder (path, 0));
        return folder.isValid() ? identityOf (folder.get()) : std::nullopt;
    }

    bool isFolder (const std::wstring& path)
    {
        const auto attributes = ::GetFileAttributesW (path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }

    std::wstring childPath (const std::wstring& folder, std::wstring_view name)
    {
        return folder + (folder.back() == L'\\' ? L"" : L"\\") + std::wstring (name);
    }
} // namespace

// One ReadDirectoryChangesW watch per folder, like the Linux watcher's inotify watches, all on
// one completion port: a single watch over the whole tree would be simpler, but Wine's misses
// changes in folders that existed before it began.
class FolderWatcher::Impl
{
public:
    Impl (std::string rootBytes, std::function<void()> changedCallback)
        : root (std::move (rootBytes)),
          changed (std::move (changedCallback)),
          port (::CreateIoCompletionPort (INVALID_HANDLE_VALUE, nullptr, 0, 1))
    {
        // The first walk through the folders happens on the watcher's thread, never the caller's.
        thread = std::thread ([this] { run(); });
    }

    ~Impl()
    {
        stopping = true;
        if (port != nullptr)
            ::PostQueuedCompletionStatus (port, 0, 0, nullptr);
        thread.join();
        if (port != nullptr)
            ::CloseHandle (port);
    }

private:
    struct Watch
    {
        std::wstring path;
        int level = 0;
        Identity identity;
        ScopedHandle folder;
        OVERLAPPED pending {};
        bool reading = false;
        std::vector<DWORD> buffer; // DWORD-aligned, as the system requires
    };

    void run()
    {
        const auto path = widePath (root);
        if (! path.has_value() || port == nullptr)
        {
            log ("cannot watch " + juce::String::fromUTF8 (root.data(), (int) root.size()));
            while (! stopping)
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
            return;
        }

        // What changed before the first walk was done went unseen, so its end counts as a change.
        auto rootWatched = watchTree (*path, 0);
        std::optional<Clock::time_point> burstStart = Clock::now(), lastChange = burstStart;

        while (! stopping)
        {
            DWORD timeoutMs = INFINITE;
            if (lastChange.has_value())
                timeoutMs = static_cast<DWORD> (
                    std::max<Clock::rep> (0, std::chrono::duration_cast<std::chrono::milliseconds> (
                                                 reportTime (*burstStart, *lastChange) - Clock::now())
                                                     .count() +
                                                 1));
            else if (! rootWatched)
                timeoutMs = missingRootRetryMs;

            DWORD bytes = 0;
            ULONG_PTR key = 0;
            OVERLAPPED* finished = nullptr;
            const auto ok = ::GetQueuedCompletionStatus (port, &bytes, &key, &finished, timeoutMs);
            if (stopping)
                break;

            auto sawChange = false;
            if (finished != nullptr)
                sawChange = handleCompletion (*reinterpret_cast<Watch*> (key), ok != 0, bytes);
            else if (! ok && ! rootWatched && ! lastChange.has_value())
                sawChange = rootWatched = watchTree (*path, 0);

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
                rootWatched = dropStaleWatches();

                if (! stopping)
                    changed();
            }
        }

        for (auto& [key, watch] : watches)
            retire (std::move (watch));
        watches.clear();
        waitForRetired();
    }

    static Clock::time_point reportTime (Clock::time_point burstStart, Clock::time_point lastChange)
    {
        return std::min (lastChange + std::chrono::milliseconds (quietPeriodMs),
                         burstStart + std::chrono::milliseconds (longestDelayMs));
    }

    /** Takes a finished read; true when it saw a change (or lost changes: the buffer overflowed,
        or the folder went away). Folders created or moved in are watched at once, so changes
        inside them are not missed while the burst goes on.
    */
    bool handleCompletion (Watch& watch, bool ok, DWORD bytes)
    {
        watch.reading = false;
        if (isRetired (watch))
            return false;

        if (! ok)
        {
            drop (watch);
            return true;
        }

        if (bytes == 0)
        {
            // The buffer overflowed: the folders below may have changed unseen too.
            watchTree (watch.path, watch.level);
        }
        else
        {
            const auto* base = reinterpret_cast<const char*> (watch.buffer.data());
            for (DWORD offset = 0;;)
            {
                const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*> (base + offset);
                const std::wstring_view name (record->FileName, record->FileNameLength / sizeof (WCHAR));
                const auto arrived =
                    record->Action == FILE_ACTION_ADDED || record->Action == FILE_ACTION_RENAMED_NEW_NAME;

                if (arrived && ! name.empty() && name[0] != L'.' && watch.level < deepestLevel)
                    if (const auto child = childPath (watch.path, name); isFolder (child))
                        watchTree (child, watch.level + 1);

                if (record->NextEntryOffset == 0)
                    break;
                offset += record->NextEntryOffset;
            }
        }

        if (! read (watch))
            drop (watch);
        return true;
    }

    bool read (Watch& watch)
    {
        watch.pending = {};
        watch.reading = ::ReadDirectoryChangesW (watch.folder.get(), watch.buffer.data(),
                                                 static_cast<DWORD> (watch.buffer.size() * sizeof (DWORD)), FALSE,
                                                 watchedChanges, nullptr, &watch.pending, nullptr) != 0;
        return watch.reading;
    }

    /** Watches folder (at level) and the folders below it down to the deepest level, breadth
        first, within the bound on watched folders. Returns whether folder itself is watched.
    */
    bool watchTree (const std::wstring& folder, int level)
    {
        std::deque<std::pair<std::wstring, int>> pending {{folder, level}};
        auto watchedFirst = false, first = true;

        while (! pending.empty() && ! stopping)
        {
            auto [path, depth] = std::move (pending.front());
            pending.pop_front();

            const auto watched = watch (path, depth);
            if (first)
                watchedFirst = watched;
            first = false;

            if (! watched || depth >= deepestLevel)
                continue;

            WIN32_FIND_DATAW found {};
            const auto search = ::FindFirstFileExW (childPath (path, L"*").c_str(), FindExInfoBasic, &found,
                                                    FindExSearchLimitToDirectories, nullptr, FIND_FIRST_EX_LARGE_FETCH);
            if (search == INVALID_HANDLE_VALUE)
                continue;

            do
            {
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && found.cFileName[0] != L'.')
                    pending.emplace_back (childPath (path, found.cFileName), depth + 1);
            } while (::FindNextFileW (search, &found));
            ::FindClose (search);
        }

        return watchedFirst;
    }

    /** True when path is watched (now or already). */
    bool watch (const std::wstring& path, int level)
    {
        if (watches.count (path) != 0)
            return true;

        if (watches.size() >= maxWatchedFolders)
        {
            if (! reportedLimit)
                log ("watching only the first " + juce::String ((int) maxWatchedFolders) + " folders of " +
                     juce::String::fromUTF8 (root.data(), (int) root.size()));
            reportedLimit = true;
            return false;
        }

        auto entry = std::make_unique<Watch>();
        entry->path = path;
        entry->level = level;
        entry->folder.reset (openFolder (path, FILE_FLAG_OVERLAPPED));
        entry->buffer.resize ((level == 0 ? rootBufferBytes : folderBufferBytes) / sizeof (DWORD));

        const auto identity = entry->folder.isValid() ? identityOf (entry->folder.get()) : std::nullopt;
        if (! identity.has_value() ||
            ::CreateIoCompletionPort (entry->folder.get(), port, reinterpret_cast<ULONG_PTR> (entry.get()), 0) ==
                nullptr ||
            ! read (*entry))
            return false;

        entry->identity = *identity;
        watches.emplace (path, std::move (entry));
        return true;
    }

    /** Stops watching folders that are no longer where they were watched (moved out of the
        library, or replaced). Returns whether the library folder itself is still watched.
    */
    bool dropStaleWatches()
    {
        auto rootStillWatched = false;

        for (auto it = watches.begin(); it != watches.end();)
        {
            auto& watch = *it->second;
            if (identityAt (watch.path) == watch.identity)
            {
                rootStillWatched = rootStillWatched || watch.level == 0;
                ++it;
                continue;
            }

            retire (std::move (it->second));
            it = watches.erase (it);
        }

        if (! rootStillWatched)
        {
            for (auto& [path, watch] : watches)
                retire (std::move (watch));
            watches.clear();
        }

        return rootStillWatched;
    }

    void drop (Watch& watch)
    {
        const auto found = watches.find (watch.path);
        if (found != watches.end() && found->second.get() == &watch)
        {
            retire (std::move (found->second));
            watches.erase (found);
        }
    }

    /** A watch whose read may still be under way belongs to the system until the read's
        completion arrives: it is cancelled and kept until then.
    */
    void retire (std::unique_ptr<Watch> watch)
    {
        if (! watch->reading)
            return;
        ::CancelIoEx (watch->folder.get(), &watch->pending);
        retired.push_back (std::move (watch));
    }

    bool isRetired (Watch& watch)
    {
        const auto found =
            std::find_if (retired.begin(), retired.end(), [&] (const auto& w) { return w.get() == &watch; });
        if (found == retired.end())
            return false;
        retired.erase (found);
        return true;
    }

    void waitForRetired()
    {
        while (! retired.empty())
        {
            DWORD bytes = 0;
            ULONG_PTR key = 0;
            OVERLAPPED* finished = nullptr;
            ::GetQueuedCompletionStatus (port, &bytes, &key, &finished, cancelWaitMs);
            if (finished == nullptr && ::GetLastError() == WAIT_TIMEOUT)
                break; // a read that never ends: its memory is left to the process
            if (finished != nullptr)
                isRetired (*reinterpret_cast<Watch*> (key));
        }

        for (auto& watch : retired)
            watch.release();
    }

    const std::string root;
    const std::function<void()> changed;
    const HANDLE port;
    std::atomic<bool> stopping {false};
    std::unordered_map<std::wstring, std::unique_ptr<Watch>> watches;
    std::vector<std::unique_ptr<Watch>> retired;
    bool reportedLimit = false;
    std::thread thread;
};

FolderWatcher::FolderWatcher (std::string rootBytes, std::function<void()> changed)
    : impl (std::make_unique<Impl> (std::move (rootBytes), std::move (changed)))
{
}

FolderWatcher::~FolderWatcher() = default;

} // namespace alc::platform
