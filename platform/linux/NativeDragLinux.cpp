#include "platform/NativeDrag.h"

#include <X11/Xlib.h>

#include <cstdint>

namespace alc::platform
{

namespace
{
    bool staysAsItIs (unsigned char byte)
    {
        return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
               byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
    }
} // namespace

juce::String dragItemForPath (const std::string& pathBytes)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";

    std::string uri = "file://";
    uri.reserve (uri.size() + pathBytes.size() * 3);

    for (const auto c : pathBytes)
    {
        const auto byte = static_cast<unsigned char> (c);
        if (staysAsItIs (byte))
        {
            uri += static_cast<char> (byte);
        }
        else
        {
            uri += '%';
            uri += hexDigits[byte >> 4];
            uri += hexDigits[byte & 0x0f];
        }
    }

    // Only ASCII is left, so the text is the URI's bytes exactly.
    return juce::String (uri.c_str());
}

void endUnansweredDrag (void* nativeWindowHandle)
{
    // A connection of its own, for a moment: JUCE keeps its connection private, and this is
    // asked only after a drop went unanswered.
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    const auto selection = XInternAtom (display, "XdndSelection", False);
    const auto window = static_cast<Window> (reinterpret_cast<std::uintptr_t> (nativeWindowHandle));
    if (window != 0 && XGetSelectionOwner (display, selection) == window)
        XSetSelectionOwner (display, selection, None, CurrentTime);

    XSync (display, False);
    XCloseDisplay (display);
}

} // namespace alc::platform
