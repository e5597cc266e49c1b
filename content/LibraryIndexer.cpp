#include "content/LibraryIndexer.h"

#include "library/LibraryScanner.h"
#include "support/DiagnosticLog.h"

#include <chrono>

namespace alc
{

namespace
{
    /** How often a waiter looks whether it was abandoned. */
    constexpr auto abandonCheckInterval = std::chrono::milliseconds (20);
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
    while (snapshot == nullptr && ! stopRequested.load() && (abandon == nullptr || ! abandon->load()))
        changed.wait_for (guard, abandonCheckInterval);

    return snapshot;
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
    do
        scanOnce();
    while (waitForRescan());

    finished = true;
}

void LibraryIndexer::scanOnce()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        published.state = LibraryStatus::State::scanning;
        packsFound = 0;
    }
    changed.notify_all();

    const auto folder = libraryFolderState (libraryRoot);
    auto library = scanLibrary (libraryRoot);
    if (stopRequested.load())
        return;

    publish (std::move (library), folder);
}

void LibraryIndexer::publish (Library library, LibraryFolderState folder)
{
    auto next = std::make_shared<const LibrarySnapshot> (std::move (library));

    {
        const std::lock_guard<std::mutex> guard (lock);
        // An index that says what the last one said is not news: the page keeps what it has.
        if (snapshot == nullptr || snapshot->json != next->json)
        {
            snapshot = std::move (next);
            ++published.revision;
        }

        published.state =
            folder == LibraryFolderState::found ? LibraryStatus::State::ready : LibraryStatus::State::failed;
        published.folder = folder;
        published.packsFound = snapshot->library.packs.size();
    }
    changed.notify_all();

    if (folder != LibraryFolderState::found)
        DiagnosticLog::getInstance().log (juce::String ("[LIBRARY] the library folder cannot be indexed: ") +
                                          toText (folder));
}

bool LibraryIndexer::waitForRescan()
{
    std::unique_lock<std::mutex> guard (lock);
    changed.wait (guard, [this] { return rescanRequested || stopRequested.load(); });
    rescanRequested = false;
    return ! stopRequested.load();
}

} // namespace alc
