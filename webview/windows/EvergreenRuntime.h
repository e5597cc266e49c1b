#pragma once

#include <juce_core/juce_core.h>

namespace web
{

/** The version of the Microsoft Edge WebView2 Runtime ("Evergreen") installed on this machine
    or for this user, as the runtime's installer records it; empty when there is none. Looks
    where Microsoft documents the installer's record: the "pv" value of the runtime's client
    key under HKLM (the 32-bit registry view on 64-bit Windows, then the native one) and HKCU.
*/
juce::String findInstalledWebView2Runtime();

} // namespace web
