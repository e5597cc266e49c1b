#pragma once

namespace alc::platform
{

/** What became of a key forwarded to the host's window. */
enum class KeyForwardResult
{
    posted,
    noWindow,    // the editor sits in no native window
    unmappedKey, // the key has no equivalent on this system
};

/** Posts a key press or release, given as a Windows virtual-key code (the page's language),
    to the outermost native window that contains nativeWindow: the host's own window, so the
    host reacts as if the user had pressed the key there. Returns at once; nothing waits for the
    host to handle it.
*/
KeyForwardResult forwardKeyToOutermostWindow (void* nativeWindow, int virtualKey, bool isDown);

} // namespace alc::platform
