#include "platform/BackgroundThread.h"

#include <sys/resource.h>
#include <unistd.h>

namespace alc::platform
{

void yieldToForegroundWork()
{
    // On Linux a nice value belongs to the thread named by its id, not to the whole process: the
    // host's audio and message threads keep theirs.
    constexpr int backgroundNice = 10;
    const auto thread = static_cast<id_t> (::gettid());
    const auto current = ::getpriority (PRIO_PROCESS, thread);
    if (current < backgroundNice)
        ::setpriority (PRIO_PROCESS, thread, backgroundNice);
}

} // namespace alc::platform
