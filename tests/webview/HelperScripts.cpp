/*
 * Writes each script as an executable file in a fresh folder.
 */
#include "tests/webview/HelperScripts.h"

#include "tests/TestUtilities.h"

juce::File scriptHelper (const juce::String& name, const juce::String& body)
{
    auto file = testing_utilities::freshFolder ("helpers-" + name).getChildFile (name);
    // No byte order mark is written, since "#!" must be the first two bytes.
    file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
    file.setExecutePermission (true);
    return file;
}
