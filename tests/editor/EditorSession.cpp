/*
 * Builds a plug-in that is already running with its window open. The library folder is restored
 * first, then the play head and audio format are set, and the editor is made last, so it opens on
 * that library.
 */
#include "tests/editor/EditorSession.h"

#include "tests/TestUtilities.h"
#include "tools/DemoLibrary.h"

void restoreLibraryFolder (LumbraProcessor& processor, const juce::File& libraryFolder)
{
    juce::ValueTree state ("LumbraState");
    state.setProperty ("libraryPath", libraryFolder.getFullPathName(), nullptr);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), blob);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

EditorSession::EditorSession (const juce::File& libraryFolder)
    : library (libraryFolder)
{
    restoreLibraryFolder (processor, libraryFolder);

    processor.setPlayHead (&playHead);
    playHead.setTempo (120.0);
    processor.prepareToPlay (44100.0, 512);

    editor = std::make_unique<LumbraEditor> (processor);
    editor->setTopLeftPosition (0, 0);
    // Style flags of 0 give a window with no title bar or border.
    editor->addToDesktop (0);
    editor->setVisible (true);
}

std::unique_ptr<EditorSession> openDemoLibrarySession()
{
    const auto library = testing_utilities::freshFolder ("Demo Library");
    // Nothing is opened when writing fails, so a caller has to check for null.
    if (! lumbra::writeDemoLibrary (library))
        return nullptr;

    auto session = std::make_unique<EditorSession> (library);
    session->processor.getUserSettings().onboardingCompleted = true;
    return session;
}
