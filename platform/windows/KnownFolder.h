#pragma once

#include <juce_core/juce_core.h>

#include "platform/windows/Win32.h"

#include <knownfolders.h>
#include <shtypes.h>

namespace alc::platform
{

/** One of the user's known folders (FOLDERID_Music, ...), where the user has moved it; an empty
    File when the system names none.
*/
juce::File knownFolder (const KNOWNFOLDERID& id);

} // namespace alc::platform
