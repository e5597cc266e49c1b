/*
 * Turns Windows virtual-key codes into X keysyms: runs of consecutive codes are handled by
 * arithmetic, the rest by a switch. The function keeps no state, and a code found in neither gives
 * 0.
 */
#include "platform/linux/VirtualKeys.h"

#include <X11/keysym.h>

namespace alc::platform
{

unsigned long keysymForVirtualKey (int vk) noexcept
{
    // Letter codes equal upper-case ASCII but give the unshifted keysym: 'C' (0x43) becomes XK_a +
    // 2, which is XK_c. A lower-case 'a' (0x61) would land in the keypad range below and give
    // XK_KP_1.
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + static_cast<unsigned long> (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return XK_0 + static_cast<unsigned long> (vk - '0');
    if (vk >= 0x60 && vk <= 0x69)
        return XK_KP_0 + static_cast<unsigned long> (vk - 0x60);
    // The 24 codes for F1 to F24, whose keysyms are consecutive too: 0x73 gives XK_F1 + 3, which
    // is XK_F4.
    if (vk >= 0x70 && vk <= 0x87)
        return XK_F1 + static_cast<unsigned long> (vk - 0x70);

    switch (vk)
    {
        case 0x08:
            return XK_BackSpace;
        case 0x09:
            return XK_Tab;
        case 0x0D:
            return XK_Return;
        // This code and the next two don't say which side was pressed; the left key stands for
        // both.
        case 0x10:
            return XK_Shift_L;
        case 0x11:
            return XK_Control_L;
        case 0x12:
            return XK_Alt_L;
        case 0x13:
            return XK_Pause;
        case 0x14:
            return XK_Caps_Lock;
        case 0x1B:
            return XK_Escape;
        case 0x20:
            return XK_space;
        case 0x21:
            return XK_Page_Up;
        case 0x22:
            return XK_Page_Down;
        case 0x23:
            return XK_End;
        case 0x24:
            return XK_Home;
        case 0x25:
            return XK_Left;
        case 0x26:
            return XK_Up;
        case 0x27:
            return XK_Right;
        case 0x28:
            return XK_Down;
        case 0x2D:
            return XK_Insert;
        case 0x2E:
            return XK_Delete;
        case 0x6A:
            return XK_KP_Multiply;
        case 0x6B:
            return XK_KP_Add;
        case 0x6D:
            return XK_KP_Subtract;
        case 0x6E:
            return XK_KP_Decimal;
        case 0x6F:
            return XK_KP_Divide;
        // Punctuation follows the US layout, with each key's unshifted character: 0xBA gives the
        // semicolon, not the colon.
        case 0xBA:
            return XK_semicolon;
        case 0xBB:
            return XK_equal;
        case 0xBC:
            return XK_comma;
        case 0xBD:
            return XK_minus;
        case 0xBE:
            return XK_period;
        case 0xBF:
            return XK_slash;
        case 0xC0:
            return XK_grave;
        case 0xDB:
            return XK_bracketleft;
        case 0xDC:
            return XK_backslash;
        case 0xDD:
            return XK_bracketright;
        case 0xDE:
            return XK_apostrophe;
        default:
            return 0;
    }
}

} // namespace alc::platform
