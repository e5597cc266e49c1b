#pragma once

#include <functional>

namespace web
{

/** Runs X calls that may name a window that another process has just destroyed (the helper's
    plug), with X errors ignored until they have all come back. Inside a host, Xlib's error
    handler is the host's, and some end the process on any error.
*/
void withX11ErrorsIgnored (const std::function<void()>& calls);

} // namespace web
