#pragma once

#include "content/AnnouncedPacks.h"
#include "content/LibrarySnapshot.h"
#include "content/LibraryStatus.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace alc
{

/** The sole owner of one library folder's index. A thread of its own publishes the index kept
    on disk from the last session, if any (its packs first, its elements once someone asks for
    them), then scans the folder (reading again only the packs
    that changed), publishes each new index as an immutable snapshot and keeps it on disk, and
    waits for a rescan, asked for by the producer or by a change in the folder (packs added,
    removed or renamed, as its folder watcher reports them). Nobody else ever waits on the disk
    for it. Every member may be called from any thread.
*/
class LibraryIndexer
{
public:
    explicit LibraryIndexer (std::string libraryRootBytes);

    /** Stops the scan under way and joins the thread. */
    ~LibraryIndexer();

    /** Starts indexing, once; later calls do nothing. */
    void start();

    /** The index published last, or null while the first scan runs. Never waits. */
    SharedLibrarySnapshot current() const;

    /** The index published last, waiting (and starting) for the first one when there is none
        yet. Null when the indexer stops first, or once abandon turns true (checked a few times a
        second), so a waiter whose caller went away does not hold its thread.
    */
    SharedLibrarySnapshot waitForSnapshot (const std::atomic<bool>* abandon = nullptr);

    /** The published index, or, before it, the packs of the kept index whose elements are
        still being read: one of the two is set unless the wait ended as waitForSnapshot's does.
        Announced packs carry the revision their index is published with.
    */
    struct Packs
    {
        SharedLibrarySnapshot library;
        SharedAnnouncedPacks announced;
    };

    /** The packs, waiting (and starting) as waitForSnapshot does for the first index. */
    Packs waitForPacks (const std::atomic<bool>* abandon = nullptr);

    LibraryStatus status() const;

    /** Scans again once the scan under way, if any, has ended. */
    void requestRescan();

    /** Asks the thread to end soon, without waiting for it. */
    void requestStop();

    /** True once the thread has ended (or never started), so destroying this will not wait. */
    bool hasFinished() const;

    const std::string& getLibraryRoot() const { return libraryRoot; }

private:
    void run();
    void scanOnce (const SharedLibrarySnapshot& previous);
    void publishKeptIndex();
    void announce (KeptPacks packs);
    void publish (LibraryIndex index, LibraryStatus::State state, LibraryFolderState folder);
    bool waitForRescan();

    const std::string libraryRoot;

    mutable std::mutex lock;
    std::condition_variable changed;
    SharedLibrarySnapshot snapshot;
    SharedAnnouncedPacks announced;
    bool snapshotWanted = false;
    LibraryStatus published;
    bool rescanRequested = false;
    std::thread thread;

    std::atomic<std::size_t> packsFound {0};
    std::atomic<bool> stopRequested {false};
    std::atomic<bool> finished {false};
};

} // namespace alc
