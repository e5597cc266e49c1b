#include "platform/KeyForwarding.h"
#include "platform/linux/VirtualKeys.h"

#include <X11/Xlib.h>

#include <mutex>

namespace alc::platform
{

namespace
{
    // JUCE keeps its own display connection private; a second one of ours is cheap and lives
    // for the rest of the process.
    Display* display()
    {
        static Display* connection = nullptr;
        static std::once_flag opened;
        std::call_once (opened, [] { connection = XOpenDisplay (nullptr); });
        return connection;
    }

    /** The ancestor of window that is a direct child of the root: the host's frame. */
    Window outermostWindow (Display* d, Window window)
    {
        for (;;)
        {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree (d, window, &root, &parent, &children, &count) == 0)
                return window;
            if (children != nullptr)
                XFree (children);
            if (parent == 0 || parent == root)
                return window;
            window = parent;
        }
    }
} // namespace

KeyForwardResult forwardKeyToOutermostWindow (void* nativeWindow, int virtualKey, bool isDown)
{
    auto* d = display();
    if (nativeWindow == nullptr || d == nullptr)
        return KeyForwardResult::noWindow;

    const auto keysym = keysymForVirtualKey (virtualKey);
    const auto keycode = keysym != 0 ? XKeysymToKeycode (d, keysym) : 0;
    if (keycode == 0)
        return KeyForwardResult::unmappedKey;

    const auto target = outermostWindow (d, reinterpret_cast<Window> (nativeWindow));

    XEvent event {};
    auto& key = event.xkey;
    key.type = isDown ? KeyPress : KeyRelease;
    key.display = d;
    key.window = target;
    key.root = DefaultRootWindow (d);
    key.subwindow = 0;
    key.time = CurrentTime;
    key.same_screen = True;
    key.keycode = keycode;
    key.state = 0;

    const auto mask = isDown ? KeyPressMask : KeyReleaseMask;
    XSendEvent (d, target, True, mask, &event);
    XFlush (d);
    return KeyForwardResult::posted;
}

} // namespace alc::platform
