#pragma once

#include <string>

namespace alc::platform
{

/** Hands an address to the desktop's own opener (xdg-open on Linux), which shows it in the
    user's browser or mail program. The address travels as one argument and never through a
    shell, so no character in it can run a command. Returns as soon as the opener has started
    (false when it could not start, or when the address would read as an option); whether it
    could open the address is not known. The opener is reaped once it ends.
*/
bool openExternalUrl (const std::string& url);

} // namespace alc::platform
