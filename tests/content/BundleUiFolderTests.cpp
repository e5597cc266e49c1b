/*
 * Checks findUiFolder against real build output, whose paths come in as macros: once from a VST3
 * module, once from a standalone program and a link to it.
 */
#include "content/UiFolder.h"

#include <gtest/gtest.h>

// The built plug-in's own files: the search must land on the folders the build fills.

TEST (BuiltBundle, TheVst3FindsTheUiFolderInsideItsBundle)
{
    const juce::File module (VORLA_VST3_MODULE);
    ASSERT_TRUE (module.existsAsFile());

    const auto ui = findUiFolder (module);
    EXPECT_TRUE (ui.isDirectory());
    // Two parents up from the module is Contents, whose Resources/ui must be the folder found.
    EXPECT_EQ (ui, module.getParentDirectory().getParentDirectory().getChildFile ("Resources/ui"));
    EXPECT_TRUE (ui.getFullPathName().endsWith (
        juce::String (".vst3/Contents/Resources/ui").replace ("/", juce::File::getSeparatorString())));
}

TEST (BuiltBundle, TheStandaloneFindsTheBuildsUiFolderDirectlyAndThroughItsLink)
{
    const juce::File standalone (VORLA_STANDALONE_EXECUTABLE);
    const juce::File link (VORLA_STANDALONE_LINK);
    const juce::File expected (VORLA_STANDALONE_UI_FOLDER);
    ASSERT_TRUE (standalone.existsAsFile());

    EXPECT_TRUE (expected.isDirectory());
    EXPECT_EQ (findUiFolder (standalone), expected);
    // The link must lead to the same folder as the program itself.
    EXPECT_EQ (findUiFolder (link), expected);
}
