#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

/** Helpers shared by the test programs. */
namespace testing_utilities
{

/** Points HOME and the XDG folders at a new temporary folder, before anything reads them, and
    returns it: the first thing a test or benchmark main does, so no run touches the real user's
    music, settings, cache or log.
*/
std::string isolateHome();

/** True when this Windows program runs under Wine, which lacks some of what Windows does. */
bool runningUnderWine();

/** The temporary home folder this test process runs in (set up by the test main). */
juce::File testHome();

/** A fresh, empty folder below the folder isolateHome made (on Linux the test home): no other
    test program sees it.
*/
juce::File freshFolder (const juce::String& name);

/** A file's whole content as bytes in a string. */
std::string readBytes (const juce::File& file);

/** Runs the message loop until done() holds or the time is up; returns done(). */
bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 5000);

/** Everything the diagnostics log has written so far, its queue flushed first. */
juce::String loggedText();

/** A page payload: an object with these properties, in this order. */
juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> properties);

/** A text as a browser's JSON.parse reads it: JUCE 7's JSON reader turns a \u surrogate pair
    into two separate characters, a browser joins them into one.
*/
juce::String joinSurrogates (const juce::String& text);

/** A text percent-encoded exactly as the page's encodeURIComponent encodes it: every UTF-8 byte
    but letters, digits and - _ . ! ~ * ' ( ) as %XX.
*/
std::string encodeUriComponent (const juce::String& text);

} // namespace testing_utilities
