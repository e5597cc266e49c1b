#include "platform/BackgroundThread.h"

#include "platform/windows/Win32.h"

namespace alc::platform
{

void yieldToForegroundWork()
{
    // A thread's priority on Windows is its own: the host's audio and message threads keep theirs.
    ::SetThreadPriority (::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

} // namespace alc::platform
