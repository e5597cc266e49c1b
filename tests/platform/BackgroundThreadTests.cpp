/*
 * Checks that a thread which yields to foreground work raises its own nice value, while the
 * calling thread and the main thread keep theirs.
 */
#include "platform/BackgroundThread.h"

#include <gtest/gtest.h>

#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace
{
int niceOf (pid_t thread)
{
    return ::getpriority (PRIO_PROCESS, static_cast<id_t> (thread));
}
} // namespace

TEST (BackgroundThread, OnlyTheCallingThreadGivesWay)
{
    const auto callerBefore = niceOf (::gettid());
    if (callerBefore >= 10)
        GTEST_SKIP() << "this test already runs in the background (nice " << callerBefore << ")";
    int backgroundNice = 0;
    std::thread background (
        [&]
        {
            alc::platform::yieldToForegroundWork();
            backgroundNice = niceOf (::gettid());
        });
    background.join();

    EXPECT_GT (backgroundNice, callerBefore);
    EXPECT_EQ (niceOf (::gettid()), callerBefore) << "the other threads of the process keep their priority";
    // On Linux the process ID is also the main thread's ID, so this reads that one thread.
    EXPECT_EQ (niceOf (::getpid()), callerBefore);
}
