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

    juce::File library;
    LumbraProcessor processor;
    ScriptedPlayHead playHead;
    std::unique_ptr<LumbraEditor> editor;
};

/** A session over the demo library in a fresh folder, for a producer past the first-run
    introduction (the page reads the settings once its browser is up, after the first editor
    tick); null when the library could not be written.
*/
std::unique_ptr<EditorSession> openDemoLibrarySession();

/** Restores a state whose "libraryPath" names the folder, as opening a saved project does. */
void restoreLibraryFolder (LumbraProcessor& processor, const juce::File& libraryFolder);
