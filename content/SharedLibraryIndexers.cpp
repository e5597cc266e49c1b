#include "content/SharedLibraryIndexers.h"

#include "support/DiagnosticLog.h"

#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace alc
{

namespace
{
    /** The indexers in use, by root, and those let go of, until they are destroyed. Held by the
        module's registry and by every indexer it handed out, so an indexer let go of after the
        module's statics began to go (one held by another static) still finds it.
    */
    class Indexers : public std::enable_shared_from_this<Indexers>
    {
    public:
        std::shared_ptr<LibraryIndexer> share (const std::string& root)
        {
            const std::lock_guard<std::mutex> guard (mutex);
            auto& entry = inUse[root];
            if (auto existing = entry.lock())
                return existing;

            // Made here under the lock, so two instances opening at once on one folder never make
            // two. Making one starts nothing: its thread starts at first use.
            std::shared_ptr<LibraryIndexer> made (new LibraryIndexer (root),
                                                  [owner = shared_from_this()] (LibraryIndexer* indexer)
                                                  { owner->retire (indexer); });
            entry = made;
            return made;
        }

        /** Returns once every indexer let go of so far is destroyed; sharing and letting go go
            on meanwhile.
        */
        void finish()
        {
            std::unique_lock<std::mutex> guard (mutex);
            while (destroyer.joinable())
            {
                // A destroyer started while this one is joined is the next to wait for.
                auto ending = std::move (destroyer);
                guard.unlock();
                ending.join();
                guard.lock();
            }
        }

        /** Ends the destroying thread, once it has destroyed every indexer let go of. */
        void close()
        {
            {
                const std::lock_guard<std::mutex> guard (mutex);
                closed = true;
            }
            if (destroyer.joinable())
                destroyer.join();
        }

    private:
        void retire (LibraryIndexer* indexer)
        {
            // Told to stop at once, so a scan of a folder nobody shows any more ends soon.
            indexer->requestStop();

            std::unique_lock<std::mutex> guard (mutex);
            const auto entry = inUse.find (indexer->getLibraryRoot());
            if (entry != inUse.end() && entry->second.expired())
                inUse.erase (entry);

            // One that never started (an instance without an editor) or has ended goes at once,
            // with no thread; so does any once the module is going, with nothing left to hand it to.
            if (closed || indexer->hasFinished())
            {
                guard.unlock();
                delete indexer;
                return;
            }

            // A destroying thread still in its loop takes this one too.
            retired.emplace_back (indexer);
            if (destroying)
                return;

            if (destroyer.joinable())
                destroyer.join(); // it has left its loop already and is only returning
            destroying = true;
            destroyer = std::thread ([this] { destroyRetired(); });
        }

        void destroyRetired()
        {
            std::unique_lock<std::mutex> guard (mutex);
            while (! retired.empty())
            {
                // The longest stopping first: the most likely to be done.
                auto next = std::move (retired.front());
                retired.pop_front();

                // Destroying joins the indexer's thread, which may be finishing a read of a slow
                // disk; share and retire go on meanwhile.
                guard.unlock();
                next.reset();
                guard.lock();
            }
            destroying = false;
        }

        std::mutex mutex;
        std::map<std::string, std::weak_ptr<LibraryIndexer>> inUse;
        std::deque<std::unique_ptr<LibraryIndexer>> retired;
        std::thread destroyer;
        bool destroying = false;
        bool closed = false;
    };

    /** One per module, destroyed when it unloads. */
    class Registry
    {
    public:
        Registry()
        {
            // Made first, so the log an indexer's thread may still write to is destroyed after
            // the registry joined every such thread.
            DiagnosticLog::getInstance();
        }

        ~Registry() { indexers->close(); }

        const std::shared_ptr<Indexers> indexers = std::make_shared<Indexers>();
    };

    Registry& registry()
    {
        static Registry instance;
        return instance;
    }
} // namespace

std::shared_ptr<LibraryIndexer> shareLibraryIndexer (const std::string& libraryRootBytes)
{
    return registry().indexers->share (libraryRootBytes);
}

void finishLetGoLibraryIndexers()
{
    registry().indexers->finish();
}

} // namespace alc
