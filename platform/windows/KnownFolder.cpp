/*
 * Asks the shell for a folder's path, copies the text into a File and only then frees the shell's
 * buffer.
 */
#include "platform/windows/KnownFolder.h"

#include "platform/windows/WidePaths.h"

#include <shlobj.h>

namespace alc::platform
{

juce::File knownFolder (const KNOWNFOLDERID& id)
{
    PWSTR path = nullptr;
    const auto found = SUCCEEDED (::SHGetKnownFolderPath (id, KF_FLAG_DEFAULT, nullptr, &path));
    const auto folder = found && path != nullptr ? juce::File (textFromWide (path)) : juce::File();
    ::CoTaskMemFree (path); // also owed when the call failed
    return folder;
}

} // namespace alc::platform
