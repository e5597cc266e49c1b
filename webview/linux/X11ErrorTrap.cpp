// Runs a batch of X requests between two round trips to the server, with Xlib's process-wide error
// handler swapped meanwhile for one that does nothing. With no display open it just runs the
// batch.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "webview/linux/X11ErrorTrap.h"

namespace web
{

namespace
{
    int ignoreError (::Display*, ::XErrorEvent*)
    {
        return 0;
    }
} // namespace

void withX11ErrorsIgnored (const std::function<void()>& calls)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
    {
        calls();
        return;
    }

    auto* x11 = juce::X11Symbols::getInstance();
    // Errors from earlier requests still belong to whoever handled them before.
    x11->xSync (display, False);
    const auto previous = x11->xSetErrorHandler (ignoreError);
    calls();
    // Errors arrive after their requests, so wait for them before the old handler returns.
    x11->xSync (display, False);
    x11->xSetErrorHandler (previous);
}

} // namespace web
