#pragma once

#include <juce_core/juce_core.h>

/** The folder "Resources/ui" that holds the web page, searched from the plug-in's module file:
    the bundle's Contents/Resources/ui first (the module lies in Contents/<architecture>), then
    the ancestors five and four levels up, for builds that keep the page beside the bundle.
    When none exists the bundle's own place is returned, so every lookup in it fails.
*/
juce::File
findUiFolder (const juce::File& moduleFile = juce::File::getSpecialLocation (juce::File::currentExecutableFile));
