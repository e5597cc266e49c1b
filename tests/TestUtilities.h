#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Helpers shared by the test programs. */
namespace testing_utilities
{

/** The temporary home folder this test process runs in (set up by the test main). */
juce::File testHome();

/** A fresh, empty folder below the test home. */
juce::File freshFolder (const juce::String& name);

/** A file's whole content as bytes in a string. */
std::string readBytes (const juce::File& file);

} // namespace testing_utilities
