#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace web
{

/** A few threads that answer the page's resource requests, so the message thread never runs a
    resource provider (which may read the disk or wait for the library's index). Jobs start in
    the order given and may end in any order. When every thread is busy (say, each waiting for
    the first index) a job gets a thread of its own, up to maxThreads, so a quick request never
    waits behind slow ones.
*/
class RequestWorkers
{
public:
    RequestWorkers (int numThreads, int maxThreads);

    /** Drops the jobs that have not started and waits for the running ones. */
    ~RequestWorkers();

    /** Queues a job; false (and nothing queued) when maxQueuedJobs are already waiting. */
    bool add (std::function<void()> job);

    /** Far above the requests a page makes at once (a cover per pack on screen). */
    static constexpr std::size_t maxQueuedJobs = 4096;

private:
    void work();

    std::mutex lock;
    std::condition_variable jobAdded;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    int idleThreads = 0;
    const std::size_t maxThreads;
    std::vector<std::thread> threads;
};

} // namespace web
