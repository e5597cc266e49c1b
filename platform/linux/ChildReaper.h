#pragma once

#include <sys/types.h>

namespace alc::platform
{

/** Reaps a child process that nobody else waits for, so it does not stay behind as a zombie
    once it ends. A thread of its own polls the children without blocking and ends when none is
    left; unloading the module stops it (children still running then are left to the host).
*/
void reapWhenFinished (pid_t child);

} // namespace alc::platform
