#pragma once

namespace alc::platform
{

/** Prepares the process for the embedded browser before one is made. On Windows this sets
    WebView2's hosting mode and browser arguments; the Linux browser runs in its own helper
    process and needs nothing from the host's environment.
*/
void applyBrowserProcessEnvironment();

} // namespace alc::platform
