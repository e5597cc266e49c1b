/*
 * Runs queued jobs on a pool of threads that grows when jobs outnumber idle threads. add appends a
 * job and work takes the oldest one, with one mutex guarding the queue, the counters and the
 * thread list. The destructor drops the waiting jobs and joins the threads.
 */
#include "webview/RequestWorkers.h"

#include <algorithm>

namespace web
{

RequestWorkers::RequestWorkers (int numThreads, int maxThreadsToUse)
    : maxThreads (static_cast<std::size_t> (std::max (numThreads, maxThreadsToUse)))
{
    const std::lock_guard<std::mutex> guard (lock);
    for (int i = 0; i < numThreads; ++i)
        threads.emplace_back ([this] { work(); });
}

RequestWorkers::~RequestWorkers()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
        jobs.clear();
    }
    jobAdded.notify_all();

    // Joined without the lock, which the workers need to see stopping. add refuses jobs from then
    // on, so the list can no longer grow.
    for (auto& thread : threads)
        thread.join();
}

bool RequestWorkers::add (std::function<void()> job)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (stopping || jobs.size() >= maxQueuedJobs)
            return false;
        jobs.push_back (std::move (job));
        // With 2 idle threads and 3 waiting jobs, one more thread starts if maxThreads allows it.
        if (static_cast<std::size_t> (idleThreads) < jobs.size() && threads.size() < maxThreads)
            threads.emplace_back ([this] { work(); });
    }
    jobAdded.notify_one();
    return true;
}

void RequestWorkers::work()
{
    for (;;)
    {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> guard (lock);
            ++idleThreads;
            jobAdded.wait (guard, [this] { return stopping || ! jobs.empty(); });
            --idleThreads;
            if (stopping)
                return;
            job = std::move (jobs.front());
            jobs.pop_front();
        }
        // Runs unlocked, so a slow job holds up neither add nor the other workers.
        job();
    }
}

} // namespace web
