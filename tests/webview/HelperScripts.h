#pragma once

#include <juce_core/juce_core.h>

/** A stand-in for the browser helper: a shell script with the given body, made executable. */
juce::File scriptHelper (const juce::String& name, const juce::String& body);
