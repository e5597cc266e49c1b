/*
 * Climbs from a window to the top of its parent and owner chain and posts one key press or release
 * there. The message is only queued, so the result does not say whether the window acted on it.
 */
#include "platform/KeyForwarding.h"

#include "platform/windows/KeyMessage.h"
#include "platform/windows/Win32.h"

namespace alc::platform
{

KeyForwardResult forwardKeyToOutermostWindow (void* nativeWindow, int virtualKey, bool isDown)
{
    auto target = static_cast<HWND> (nativeWindow);
    if (target == nullptr || ! ::IsWindow (target))
        return KeyForwardResult::noWindow;

    // GetParent gives a pop-up window's owner, so the climb also leaves an owned pop-up.
    while (const auto parent = ::GetParent (target))
        target = parent;

    const auto scanCode = ::MapVirtualKeyA (static_cast<UINT> (virtualKey), MAPVK_VK_TO_VSC);
    // Zero means the key has no scan code in the current keyboard layout; nothing is posted then.
    if (scanCode == 0)
        return KeyForwardResult::unmappedKey;

    ::PostMessageA (target, isDown ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM> (virtualKey),
                    keyMessageLParam (virtualKey, scanCode, isDown));
    return KeyForwardResult::posted;
}

} // namespace alc::platform
