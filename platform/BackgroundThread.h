#pragma once

namespace alc::platform
{

/** Lets the calling thread, and only it, give way to everything else of the host and the
    browser: work nobody waits for (a rescan while an index is already shown) should not slow
    down starting the browser or painting the page on a machine with few cores. It still runs
    whenever a core is free. There is no way back for an ordinary user, so call it once the
    thread's urgent work is done.
*/
void yieldToForegroundWork();

} // namespace alc::platform
