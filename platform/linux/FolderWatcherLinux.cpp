#include "platform/FolderWatcher.h"

#include "platform/BackgroundThread.h"
#include "support/DiagnosticLog.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace alc::platform
{

namespace
{
    using Clock = std::chrono::steady_clock;

    // Names, not contents: a scan reads only which entries a folder has.
    constexpr std::uint32_t watchedEvents =
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

    constexpr int missingRootRetryMs = 2000;

    void log (const std::string& message)
    {
        DiagnosticLog::getInstance().log (juce::String ("[WATCHER] ") + juce::String::fromUTF8 (message.c_str()));
    }

    bool isFolder (const std::string& path, dev_t& device, ino_t& inode)
    {
        struct stat info;
        if (::stat (path.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
            return false;

        device = info.st_dev;
        inode = info.st_ino;
        return true;
    }

    std::string childPath (const std::string& folder, const char* name)
    {
        return folder.back() == '/' ? folder + name : folder + "/" + name;
    }
} // namespace

class FolderWatcher::Impl
{
public:
    Impl (std::string rootBytes, std::function<void()> changedCallback)
        : root (std::move (rootBytes)),
          changed (std::move (changedCallback)),
          inotify (::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC)),
          wake (::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
        // The first walk through the folders happens on the watcher's thread, never the caller's.
        thread = std::thread ([this] { run(); });
    }

    ~Impl()
    {
        stopping = true;
        const std::uint64_t one = 1;
        if (wake >= 0 && ::write (wake, &one, sizeof (one)) < 0)
            log ("could not wake the folder watcher's thread");

        thread.join();

        if (inotify >= 0)
            ::close (inotify);
        if (wake >= 0)
            ::close (wake);
    }

private:
    struct Watch
    {
        std::string path;
        int level = 0;
        dev_t device {};
        ino_t inode {};
    };

    void run()
    {
        // Nobody waits for the watcher's walk through the folders (the scan that follows it reads
        // what it might miss), so it gives way to the scan, the host and the browser starting.
        yieldToForegroundWork();

        if (inotify < 0 || wake < 0)
        {
            log ("cannot watch " + root + ": " + std::strerror (errno));
            waitUntilStopped();
            return;
        }

        // What changed before the first walk was done went unseen, so its end counts as a change:
        // a rescan after that report sees everything the watcher may have missed.
        bool rootWatched = watchTree (root, 0);
        std::optional<Clock::time_point> burstStart = Clock::now(), lastChange = burstStart;

        while (! stopping)
        {
            int timeoutMs = -1;

            if (lastChange.has_value())
                timeoutMs =
                    static_cast<int> (std::max<Clock::rep> (0, std::chrono::duration_cast<std::chrono::milliseconds> (
                                                                   reportTime (*burstStart, *lastChange) - Clock::now())
                                                                       .count() +
                                                                   1));
            else if (! rootWatched)
                timeoutMs = missingRootRetryMs;

            pollfd descriptors[2] = {{inotify, POLLIN, 0}, {wake, POLLIN, 0}};
            const auto ready = ::poll (descriptors, 2, timeoutMs);

            if (stopping)
                break;

            if (ready < 0 && errno != EINTR)
            {
                log ("stopped watching " + root + ": " + std::strerror (errno));
                waitUntilStopped();
                return;
            }

            const auto now = Clock::now();
            bool sawChange = false;

            if (ready > 0 && (descriptors[0].revents & POLLIN) != 0)
                sawChange = readEvents();

            if (! rootWatched && ! lastChange.has_value() && ready == 0)
                sawChange = rootWatched = watchTree (root, 0);

            if (sawChange)
            {
                if (! burstStart.has_value())
                    burstStart = now;
                lastChange = now;
            }

            // A steady stream of changes is still reported every so often, not only at its end.
            if (lastChange.has_value() && Clock::now() >= reportTime (*burstStart, *lastChange))
            {
                burstStart.reset();
                lastChange.reset();
                rootWatched = dropStaleWatches();

                if (! stopping)
                    changed();
            }
        }
    }

    static Clock::time_point reportTime (Clock::time_point burstStart, Clock::time_point lastChange)
    {
        return std::min (lastChange + std::chrono::milliseconds (quietPeriodMs),
                         burstStart + std::chrono::milliseconds (longestDelayMs));
    }

    void waitUntilStopped()
    {
        while (! stopping)
        {
            pollfd descriptor {wake, POLLIN, 0};
            ::poll (&descriptor, wake >= 0 ? 1 : 0, 100);
        }
    }

    /** Reads every pending event; true when any of them was a change. Folders created or moved
        in are watched at once, so changes inside them are not missed while the burst goes on.
    */
    bool readEvents()
    {
        alignas (inotify_event) char buffer[65536];
        bool sawChange = false;

        for (;;)
        {
            const auto bytes = ::read (inotify, buffer, sizeof (buffer));
            if (bytes <= 0)
                return sawChange;

            for (decltype (bytes + 0) offset = 0; offset < bytes;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + offset);
                offset += static_cast<decltype (offset)> (sizeof (inotify_event) + event->len);
                sawChange = handle (*event) || sawChange;
            }
        }
    }

    bool handle (const inotify_event& event)
    {
        if ((event.mask & IN_Q_OVERFLOW) != 0)
        {
            // Events were lost: start again from a full walk.
            for (const auto& [descriptor, watch] : watches)
                ::inotify_rm_watch (inotify, descriptor);
            watches.clear();
            watchTree (root, 0);
            return true;
        }

        if ((event.mask & IN_IGNORED) != 0)
        {
            watches.erase (event.wd);
            return false;
        }

        const auto found = watches.find (event.wd);
        if (found == watches.end())
            return false;

        const auto isNewFolder = (event.mask & IN_ISDIR) != 0 && (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0;
        if (isNewFolder && event.len > 0 && event.name[0] != '.' && found->second.level < deepestLevel)
        {
            const auto parent = found->second;
            watchTree (childPath (parent.path, event.name), parent.level + 1);
        }

        return true;
    }

    /** Watches folder (at level) and the folders below it down to the deepest level, breadth
        first, within the bound on watched folders. Returns whether folder itself is watched.
    */
    bool watchTree (const std::string& folder, int level)
    {
        std::deque<std::pair<std::string, int>> pending {{folder, level}};
        bool watchedFirst = false;
        bool first = true;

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

            if (auto* dir = ::opendir (path.c_str()))
            {
                while (const auto* entry = ::readdir (dir))
                {
                    if (entry->d_name[0] == '.')
                        continue;

                    auto child = childPath (path, entry->d_name);
                    dev_t device;
                    ino_t inode;
                    const auto maybeFolder =
                        entry->d_type == DT_DIR || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;

                    if (maybeFolder && (entry->d_type == DT_DIR || isFolder (child, device, inode)))
                        pending.emplace_back (std::move (child), depth + 1);
                }

                ::closedir (dir);
            }
        }

        return watchedFirst;
    }

    bool watch (const std::string& path, int level)
    {
        if (watches.size() >= maxWatchedFolders)
        {
            if (! reportedLimit)
                log ("watching only the first " + std::to_string (maxWatchedFolders) + " folders of " + root);
            reportedLimit = true;
            return false;
        }

        Watch entry {path, level};
        if (! isFolder (path, entry.device, entry.inode))
            return false;

        const auto descriptor = ::inotify_add_watch (inotify, path.c_str(), watchedEvents);
        if (descriptor < 0)
        {
            if (errno == ENOSPC && ! reportedLimit)
            {
                log ("the system allows no more folder watches; " + path + " and others are not watched");
                reportedLimit = true;
            }
            return false;
        }

        // Watching a folder again (renamed, or reached through a link) gives the same descriptor:
        // its entry then takes the newer path.
        watches[descriptor] = std::move (entry);
        return true;
    }

    /** Stops watching folders that are no longer where they were watched (moved out of the
        library, or replaced). Returns whether the library folder itself is still watched.
    */
    bool dropStaleWatches()
    {
        bool rootStillWatched = false;

        for (auto it = watches.begin(); it != watches.end();)
        {
            dev_t device;
            ino_t inode;
            const auto& watch = it->second;

            if (isFolder (watch.path, device, inode) && device == watch.device && inode == watch.inode)
            {
                rootStillWatched = rootStillWatched || watch.level == 0;
                ++it;
                continue;
            }

            ::inotify_rm_watch (inotify, it->first);
            it = watches.erase (it);
        }

        if (! rootStillWatched)
        {
            for (const auto& [descriptor, watch] : watches)
                ::inotify_rm_watch (inotify, descriptor);
            watches.clear();
        }

        return rootStillWatched;
    }

    const std::string root;
    const std::function<void()> changed;
    const int inotify;
    const int wake;
    std::atomic<bool> stopping {false};
    std::unordered_map<int, Watch> watches;
    bool reportedLimit = false;
    std::thread thread;
};

FolderWatcher::FolderWatcher (std::string rootBytes, std::function<void()> changed)
    : impl (std::make_unique<Impl> (std::move (rootBytes), std::move (changed)))
{
}

FolderWatcher::~FolderWatcher() = default;

} // namespace alc::platform
