#pragma once

namespace alc::platform
{

/** The X keysym for a Windows virtual-key code, or 0 when there is none: letters, digits,
    space, arrows, function keys, the numeric keypad, modifiers and the usual editing keys.
*/
unsigned long keysymForVirtualKey (int virtualKey) noexcept;

} // namespace alc::platform
