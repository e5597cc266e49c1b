#include "webview/RequestWorkers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

// The request threads, which run again under ThreadSanitizer.

TEST (RequestWorkers, AQuickJobIsNotHeldBehindJobsThatWait)
{
    std::promise<void> release;
    const auto released = release.get_future().share();
    std::promise<void> quickRan;

    {
        web::RequestWorkers workers (4, 16);
        // As many jobs as threads, each waiting (as requests for the first index of a library
        // do), then one that could answer at once.
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE (workers.add ([released] { released.wait(); }));
        EXPECT_TRUE (workers.add ([&quickRan] { quickRan.set_value(); }));

        EXPECT_EQ (quickRan.get_future().wait_for (std::chrono::seconds (20)), std::future_status::ready)
            << "the quick job waited for the slow ones";
        release.set_value();
    }
}
