#include "content/LibraryIndexer.h"

#include "library/IndexCacheFile.h"
#include "platform/BackgroundThread.h"
#include "platform/FolderWatcher.h"
#include "support/DiagnosticLog.h"

#include <chrono>

namespace alc
{

namespace
{
    /** How often a waiter looks whether it was abandoned. */
    constexpr auto abandonCheckInterval = std::chrono::milliseconds (20);

    /** How long the kept index's elements wait for someone to ask for them once its packs are
        announced: a page asks as soon as it has painted the pack names, and without a page they
        are still read for the drags, previews and rescans to come.
    */
    constexpr auto announcedElementsWait = std::chrono::seconds (5);

    LibraryFolderState folderStateOf (ScanFailure failure)
    {
        switch (failure)
        {
            case ScanFailure::missing:
                return LibraryFolderState::missing;
            case ScanFailure::notAFolder:
                return LibraryFolderState::notAFolder;
            case ScanFailure::unreadable:
                return LibraryFolderState::unreadable;
            case ScanFailure::none:
            case ScanFailure::stopped:
                break;
        }
        return LibraryFolderState::found;
    }
} // namespace

LibraryIndexer::LibraryIndexer (std::string libraryRootBytes)
    : libraryRoot (std::move (libraryRootBytes))
{
    published.libraryPath = libraryRoot;
}

LibraryIndexer::~LibraryIndexer()
{
    requestStop();
    if (thread.joinable())
        thread.join();
}

void LibraryIndexer::start()
{
    const std::lock_guard<std::mutex> guard (lock);
    if (thread.joinable() || stopRequested.load())
        return;

    thread = std::thread ([this] { run(); });
}

SharedLibrarySnapshot LibraryIndexer::current() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return snapshot;
}

SharedLibrarySnapshot LibraryIndexer::waitForSnapshot (const std::atomic<bool>* abandon)
{
    start();

    std::unique_lock<std::mutex> guard (lock);
    if (snapshot == nullptr && ! snapshotWanted)
    {
        snapshotWanted = true;
        changed.notify_all();
    }

    while (snapshot == nullptr && ! stopRequested.load() && (abandon == nullptr || ! abandon->load()))
        changed.wait_for (guard, abandonCheckInterval);

    return snapshot;
}

LibraryIndexer::Packs LibraryIndexer::waitForPacks (const std::atomic<bool>* abandon)
{
    start();

    std::unique_lock<std::mutex> guard (lock);
    while (snapshot == nullptr && announced == nullptr && ! stopRequested.load() &&
           (abandon == nullptr || ! abandon->load()))
        changed.wait_for (guard, abandonCheckInterval);

    return snapshot != nullptr ? Packs {snapshot, nullptr} : Packs {nullptr, announced};
}

LibraryStatus LibraryIndexer::status() const
{
    const std::lock_guard<std::mutex> guard (lock);
    auto now = published;
    if (now.state == LibraryStatus::State::scanning)
        now.packsFound = packsFound.load();
    return now;
}

void LibraryIndexer::requestRescan()
{
    {
        // Scanning from now on, as far as anyone asking can tell: the rescan may not have begun,
        // but nothing published before it is the answer to it.
        const std::lock_guard<std::mutex> guard (lock);
        rescanRequested = true;
        published.state = LibraryStatus::State::scanning;
    }
    changed.notify_all();
}

void LibraryIndexer::requestStop()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopRequested = true;
    }
    changed.notify_all();
}

bool LibraryIndexer::hasFinished() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return finished.load() || ! thread.joinable();
}

void LibraryIndexer::run()
{
    // The index kept from the last session shows at once; the scan that follows corrects it.
    // It is read before the watcher starts walking the library's folders, which would compete
    // with it for the disk while the editor waits for pack names.
    publishKeptIndex();

    // Watching before the first scan, so a pack added while it runs is not missed; one changed
    // before the watcher started is read by that scan.
    const platform::FolderWatcher watcher (libraryRoot, [this] { requestRescan(); });

    do
        scanOnce (current());
    while (waitForRescan());

    finished = true;
}

void LibraryIndexer::publishKeptIndex()
{
    const auto bytes = readIndexCacheBytes (libraryRoot);
    if (! bytes.has_value() || stopRequested.load())
        return;

    // Its packs first: a browser starting beside this thread reaches its page sooner when the
    // elements' tens of megabytes of records are made after the pack names are painted, which is
    // when a page asks for them.
    const auto text = std::string_view (reinterpret_cast<const char*> (bytes->data()), bytes->size());
    if (auto packs = decodeIndexCachePacks (text, libraryRoot))
    {
        announce (std::move (*packs));

        std::unique_lock<std::mutex> guard (lock);
        changed.wait_for (guard, announcedElementsWait,
                          [this] { return snapshotWanted || rescanRequested || stopRequested.load(); });
    }

    auto kept = decodeKeptIndex (*bytes, libraryRoot);
    if (kept.has_value() && ! stopRequested.load())
    {
        publish (std::move (*kept), LibraryStatus::State::scanning, LibraryFolderState::found);
        return;
    }

    // Packs announced from a file whose elements were then refused are not the index to come:
    // with them gone, the scan publishes under a new revision, which tells the page to read again.
    const std::lock_guard<std::mutex> guard (lock);
    announced = nullptr;
}

void LibraryIndexer::announce (KeptPacks packs)
{
    auto next = std::make_shared<const AnnouncedPacks> (std::move (packs));
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++published.revision;
        published.state = LibraryStatus::State::scanning;
        published.folder = LibraryFolderState::found;
        published.packsFound = next->library.packs.size();
        packsFound = next->library.packs.size();
        announced = std::move (next);
    }
    changed.notify_all();
}

void LibraryIndexer::scanOnce (const SharedLibrarySnapshot& previous)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        published.state = LibraryStatus::State::scanning;
        packsFound = 0;
    }
    changed.notify_all();

    const ScanControl control {[this] (std::size_t packs) { packsFound = packs; }, &stopRequested};
    auto result = previous != nullptr ? reindexLibrary (libraryRoot, previous->index, control)
                                      : indexLibrary (libraryRoot, control);
    if (result.failure == ScanFailure::stopped || stopRequested.load())
        return;

    const auto folder = folderStateOf (result.failure);
    if (folder != LibraryFolderState::found)
    {
        DiagnosticLog::getInstance().log (juce::String ("[LIBRARY] the library folder cannot be indexed: ") +
                                          toText (folder));
        publish (std::move (result.index), LibraryStatus::State::failed, folder);
        return;
    }

    const auto packCountChanged =
        previous == nullptr || previous->library.packs.size() != result.index.library.packs.size();
    const auto worthKeeping = packCountChanged || result.packsRead > 0;

    // Published first: the page shows the packs while the index is written to disk.
    publish (std::move (result.index), LibraryStatus::State::ready, folder);
    if (worthKeeping && ! stopRequested.load())
        if (const auto published = current())
            writeIndexCache (libraryRoot, published->index);
}

void LibraryIndexer::publish (LibraryIndex index, LibraryStatus::State state, LibraryFolderState folder)
{
    auto next = std::make_shared<const LibrarySnapshot> (std::move (index));

    // Compared, and the old index let go, outside the lock: both take milliseconds for a big
    // library, and the message thread asks for the status meanwhile. Only this thread publishes.
    auto old = current();
    // An index that says what the last one said is not news: the page keeps what it has, and the
    // next rescan compares against the newer stamps. The records are compared rather than their
    // documents, which would cost two texts of tens of megabytes while the browser starts.
    const auto isNews = old == nullptr || old->library != next->library;

    {
        const std::lock_guard<std::mutex> guard (lock);
        // The kept index's announced packs already raised the revision it is published with.
        if (isNews && announced == nullptr)
            ++published.revision;
        announced = nullptr;
        snapshot = std::move (next);

        // A rescan asked for meanwhile keeps the state at scanning.
        published.state = rescanRequested ? LibraryStatus::State::scanning : state;
        published.folder = folder;
        published.packsFound = snapshot->library.packs.size();
    }
    changed.notify_all();

    // Once an index is shown, what this thread does next (listing its files, keeping it on disk,
    // rescans that confirm or correct it) gives way to the browser and the host, which are
    // painting what the producer waits for. Only a first scan with nothing shown runs at full
    // priority.
    platform::yieldToForegroundWork();

    // Listed here, after the pack names are on their way, so the message thread finds them ready
    // when the producer first drags or previews an element, and never builds them itself.
    if (const auto shown = current())
        shown->listedPaths.get();
}

bool LibraryIndexer::waitForRescan()
{
    std::unique_lock<std::mutex> guard (lock);
    changed.wait (guard, [this] { return rescanRequested || stopRequested.load(); });
    rescanRequested = false;
    return ! stopRequested.load();
}

} // namespace alc
