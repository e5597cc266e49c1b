#pragma once

#include <functional>
#include <memory>
#include <string>

namespace alc::platform
{

/** Tells when a library folder's packs may have changed: folders created, removed or renamed in
    the library folder, its pack folders, their folders and the project folders inside those
    (the levels a scan reads). A burst of changes (a pack being copied in, say) is reported once,
    about a quarter of a second after its last change, and at least every two seconds while it
    lasts; file contents are not watched, since a scan reads only names.

    The watcher walks the folders on its own thread when it starts, and reports once when that
    walk is done, since what changed before it went unseen. changed is called on the watcher's
    own thread and must not destroy the watcher. Folders
    created or renamed into the library are watched as they appear; a library folder that is
    missing (a disk not mounted yet) is looked for again every two seconds and reported when it
    appears. The number of folders watched is bounded (the library folder and its packs come
    first), so a very big library may go unwatched at its deepest level. The destructor stops the
    thread promptly, also in the middle of a walk through the folders.
*/
class FolderWatcher
{
public:
    FolderWatcher (std::string rootBytes, std::function<void()> changed);
    ~FolderWatcher();

    FolderWatcher (const FolderWatcher&) = delete;
    FolderWatcher& operator= (const FolderWatcher&) = delete;

    static constexpr int quietPeriodMs = 250;
    static constexpr int longestDelayMs = 2000;
    static constexpr int deepestLevel = 3; // root (0), pack (1), its folders (2), project folders (3)
    static constexpr std::size_t maxWatchedFolders = 16384;

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace alc::platform
