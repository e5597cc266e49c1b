#include "platform/windows/KeyMessage.h"

namespace alc::platform
{

bool isExtendedKey (int virtualKey) noexcept
{
    switch (virtualKey)
    {
        case 0x21: // Page Up
        case 0x22: // Page Down
        case 0x23: // End
        case 0x24: // Home
        case 0x25: // Left
        case 0x26: // Up
        case 0x27: // Right
        case 0x28: // Down
        case 0x2C: // Print Screen
        case 0x2D: // Insert
        case 0x2E: // Delete
        case 0x5B: // left Windows key
        case 0x5C: // right Windows key
        case 0x5D: // menu key
        case 0x6F: // keypad divide
        case 0x90: // Num Lock
        case 0xA3: // right Ctrl
        case 0xA5: // right Alt
            return true;
        default:
            return false;
    }
}

std::intptr_t keyMessageLParam (int virtualKey, unsigned int scanCode, bool isDown) noexcept
{
    std::uint32_t bits = 1u | ((scanCode & 0xffu) << 16);
    if (isExtendedKey (virtualKey))
        bits |= 1u << 24;
    if (! isDown)
        bits |= 0xc0000000u;

    // A 32-bit pattern: on 64-bit Windows LPARAM is wider, and the key-up bits must not spread
    // into the upper half.
    return static_cast<std::intptr_t> (bits);
}

} // namespace alc::platform
