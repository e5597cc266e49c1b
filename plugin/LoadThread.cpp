/*
 * Runs foreground and background jobs on one worker, with the queues and running flags guarded by
 * one mutex. Callers change the queues under the lock and signal jobQueued; run() takes a job,
 * runs it unlocked and signals jobFinished, which cancelJobs() waits for. The stop flag is lowered
 * as each job starts, so a raise reaches only the job running at that moment.
 */
#include "plugin/LoadThread.h"

#include <algorithm>
#include <chrono>

namespace alc
{

LoadThread::LoadThread()
    : thread ([this] { run(); })
{
}

LoadThread::~LoadThread()
{
    // Declared outside the lock's scope, so the dropped jobs and their captures are destroyed
    // after the mutex is released.
    std::deque<std::function<void()>> dropped, droppedBackground;
    {
        const std::lock_guard lock (mutex);
        quitting = true;
        dropped.swap (queue);
        droppedBackground.swap (background);
        if (jobRunning)
            stopRunningJob.store (true);
    }
    jobQueued.notify_all();
    thread.join();
}

void LoadThread::addJob (std::function<void()> job)
{
    {
        const std::lock_guard lock (mutex);
        if (quitting)
            return;
        queue.push_back (std::move (job));
        if (backgroundJobRunning)
            stopRunningJob.store (true);
    }
    jobQueued.notify_one();
}

void LoadThread::replaceBackgroundJobs (std::vector<std::function<void()>> jobs)
{
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard lock (mutex);
        if (quitting)
            return;
        dropped.swap (background);
        for (auto& job : jobs)
            background.push_back (std::move (job));
    }
    jobQueued.notify_one();
}

bool LoadThread::cancelJobs (int timeoutMs)
{
    std::deque<std::function<void()>> dropped, droppedBackground;
    std::unique_lock lock (mutex);
    dropped.swap (queue);
    droppedBackground.swap (background);
    if (jobRunning)
        stopRunningJob.store (true);

    return jobFinished.wait_for (lock, std::chrono::milliseconds (std::max (timeoutMs, 0)),
                                 [this] { return ! jobRunning; });
}

void LoadThread::run()
{
    std::unique_lock lock (mutex);

    for (;;)
    {
        jobQueued.wait (lock, [this] { return quitting || ! queue.empty() || ! background.empty(); });
        if (quitting)
            return;

        // Background work is picked only when queue is empty; the wait has ensured that background
        // then holds a job.
        backgroundJobRunning = queue.empty();
        auto& from = backgroundJobRunning ? background : queue;
        auto job = std::move (from.front());
        from.pop_front();
        jobRunning = true;
        // Any earlier cancel was meant for the jobs it dropped, not for this one.
        stopRunningJob.store (false);

        lock.unlock();
        job();
        // Frees the job's captures before jobRunning falls, so whoever waits in cancelJobs() finds
        // them gone too.
        job = nullptr;
        lock.lock();

        jobRunning = false;
        backgroundJobRunning = false;
        jobFinished.notify_all();
    }
}

} // namespace alc
