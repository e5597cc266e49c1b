#include "tests/webview/XTestHost.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace x_test_host
{

namespace
{
    int ignoreXError (Display*, XErrorEvent*)
    {
        return 0;
    }

    // Xlib must be told about threads before any connection is opened.
    const bool threadsInitialised = XInitThreads() != 0;
} // namespace

bool prepare()
{
    if (! threadsInitialised)
        return false;

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    // With no window manager nobody has made these; reading a property by a missing atom is a
    // BadAtom error. The server runs with -noreset, so they outlive this connection.
    const char* names[] = {"WM_STATE",
                           "WM_PROTOCOLS",
                           "WM_DELETE_WINDOW",
                           "WM_TAKE_FOCUS",
                           "_NET_WM_STATE",
                           "_NET_WM_STATE_HIDDEN",
                           "_NET_WM_STATE_FULLSCREEN",
                           "_NET_FRAME_EXTENTS",
                           "_NET_SUPPORTED",
                           "_NET_ACTIVE_WINDOW",
                           "_NET_WM_NAME",
                           "_NET_WM_PID",
                           "_NET_WM_PING",
                           "_NET_WM_ICON",
                           "_NET_WM_WINDOW_TYPE",
                           "_NET_WM_WINDOW_TYPE_NORMAL",
                           "_MOTIF_WM_HINTS",
                           "_XEMBED",
                           "_XEMBED_INFO",
                           "UTF8_STRING",
                           "XdndAware",
                           "CLIPBOARD",
                           "TARGETS"};
    for (auto* name : names)
        XInternAtom (display, name, False);
    XSync (display, False);
    XCloseDisplay (display);

    XSetErrorHandler (ignoreXError);
    return true;
}

} // namespace x_test_host
