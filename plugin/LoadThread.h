#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace alc
{

/** One worker thread that runs queued jobs one at a time, in the order queued, and background
    jobs (work done ahead of the producer) only while no job waits.

    A job is never interrupted by force: cancelling drops the queued jobs and raises a stop
    flag that the running job polls between chunks of its work. Destruction cancels and then
    joins the thread without a time limit, so a job never outlives what it uses and no thread
    is ever killed.
*/
class LoadThread
{
public:
    LoadThread();
    ~LoadThread();

    /** Queues job after the other jobs but ahead of every background job. A background job
        that runs now is asked to stop, so the job never waits behind one for longer than a
        background job takes to notice.
    */
    void addJob (std::function<void()> job);

    /** Replaces the queued background jobs, which describe a wish that is out of date now, with
        jobs. A background job that runs goes on.
    */
    void replaceBackgroundJobs (std::vector<std::function<void()>> jobs);

    /** Drops the queued jobs and background jobs, asks the running one to stop and waits up to timeoutMs for it
        to return. Returns whether no job runs any more.
    */
    bool cancelJobs (int timeoutMs);

    /** Raised from a cancel until the job that was running then returns; a running job polls
        it and gives up when it is raised.
    */
    const std::atomic<bool>& getStopFlag() const noexcept { return stopRunningJob; }

private:
    void run();

    std::mutex mutex;
    std::condition_variable jobQueued;
    std::condition_variable jobFinished;
    std::deque<std::function<void()>> queue;
    std::deque<std::function<void()>> background;
    bool jobRunning = false;
    bool backgroundJobRunning = false;
    bool quitting = false;
    std::atomic<bool> stopRunningJob {false};
    // Last, so the thread starts once everything it uses exists.
    std::thread thread;
};

} // namespace alc
