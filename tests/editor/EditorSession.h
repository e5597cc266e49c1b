#pragma once

#include "editor/LumbraEditor.h"
#include "plugin/LumbraProcessor.h"
#include "tests/ScriptedPlayHead.h"

#include <memory>

/** The plug-in as a host runs it in the window tests: a processor prepared at 44.1 kHz with a
    play head at 120 BPM, restored from a project that names the library folder, and its editor
    open at the top left of the screen.
*/
struct EditorSession
{
    explicit EditorSession (const juce::File& libraryFolder);

    LumbraProcessor processor;
    ScriptedPlayHead playHead;
    std::unique_ptr<LumbraEditor> editor;
};

/** Restores a state whose "libraryPath" names the folder, as opening a saved project does. */
void restoreLibraryFolder (LumbraProcessor& processor, const juce::File& libraryFolder);
