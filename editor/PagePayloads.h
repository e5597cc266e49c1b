#pragma once

#include "library/RenderMap.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** How the editor reads what the page sends and shapes what it answers. Pure functions, so
    the page contract can be tested without a browser.
*/
namespace alc::page
{

/** A property name read as C's strtol reads a decimal number: leading blanks and one sign
    allowed, reading stops at the first non-digit, 0 when no digit starts the text. Values
    beyond 32 bits saturate.
*/
std::int32_t leadingInteger (const juce::String& text);

/** The render map of a "playElement" payload's "renders" object, property names read as
    tempos (a later equal tempo replaces an earlier one); nothing when "renders" is not an object.
*/
std::optional<RenderMap> renderMapFromPayload (const juce::var& payload);

/** "setVolume"'s value: "volume" limited to 0 to 1; 0.8 when missing or not a finite number. */
float volumeFromPayload (const juce::var& payload);

/** The waveform peaks as the array "getWaveformPeaks" completes with; values that are not
    finite become 0.
*/
juce::var peaksToVar (const std::vector<float>& peaks);

/** Whether "openUrl" may hand the address to the system: only web and mail addresses, so a
    page can never make the system open a local file or start a program.
*/
bool isOpenableExternalUrl (const juce::String& url);

/** An object payload with one property, for the events sent to the page. */
juce::var objectWith (const juce::Identifier& name, const juce::var& value);

} // namespace alc::page
