#pragma once

#include <cstdint>

namespace alc::platform
{

/** Whether a virtual key sits in the keyboard's extended block (arrows, the editing keys above
    them, the right-hand Ctrl and Alt, the keypad's divide, Num Lock, the Windows and menu keys):
    keys whose scan code comes after the 0xE0 prefix.
*/
bool isExtendedKey (int virtualKey) noexcept;

/** The second parameter of WM_KEYDOWN/WM_KEYUP for one press or release: repeat count 1 (bits
    0-15), the scan code (bits 16-23), the extended-key flag (bit 24), and for a release the
    previous-state and transition bits (30 and 31).
*/
std::intptr_t keyMessageLParam (int virtualKey, unsigned int scanCode, bool isDown) noexcept;

} // namespace alc::platform
