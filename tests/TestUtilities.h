#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

/** Helpers shared by the test programs. */
namespace testing_utilities
{

/** The temporary home folder this test process runs in (set up by the test main). */
juce::File testHome();

/** A fresh, empty folder below the test home. */
juce::File freshFolder (const juce::String& name);

/** A file's whole content as bytes in a string. */
std::string readBytes (const juce::File& file);

/** Runs the message loop until done() holds or the time is up; returns done(). */
bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 5000);

/** Everything the diagnostics log has written so far, its queue flushed first. */
juce::String loggedText();

/** A page payload: an object with these properties, in this order. */
juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> properties);

} // namespace testing_utilities
