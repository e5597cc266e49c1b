#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace alc::platform
{

/** How the system's file drag names a file or folder given by its path's bytes (any bytes, not
    only UTF-8). On Linux that is a file URI: "file://" and the absolute path with every byte
    outside the unreserved set (letters, digits, "-", ".", "_", "~") and "/" written as %XX in
    upper-case hex. Slashes stay slashes, since a receiver (GLib's g_filename_from_uri in every
    GTK host) reads what follows "file://" as host and path and refuses an encoded slash. JUCE
    passes a URI through unchanged. Windows takes the path itself.
*/
juce::String dragItemForPath (const std::string& pathBytes);

/** Ends this process's drag from the window nativeWindowHandle when the drop target never said
    it had finished with it. JUCE's X11 drag waits for that word and refuses every later drag
    until it comes, and a host sometimes never sends it (Ardour, now and then, after importing the
    file); letting go of the drag selection ends JUCE's drag as another application taking the
    selection would, its completion callback included, once JUCE reads the event. Only a
    selection that window still holds is let go of. Windows drags end within their own call, so
    there it does nothing.
*/
void endUnansweredDrag (void* nativeWindowHandle);

} // namespace alc::platform
