#pragma once

#include <juce_core/juce_core.h>

namespace alc
{

/* Log messages are read by people and by tests on any machine, so numbers are written the C
   locale's way (a point before the decimals, no grouping) whatever locale the host process or
   thread has set: a German host must still log "ratio=1.0884".
*/

/** Enough room for any number that writeFixed (up to 17 decimals) or writeGeneral writes. */
constexpr int maxNumberTextLength = 340;

/** Writes value in fixed notation with exactly decimals digits after the point, as printf's
    "%.*f" does in the C locale, into [first, last). Returns the end of the text, or first when
    it does not fit. Never allocates or takes a lock, so the audio thread may use it.
*/
char* writeFixed (char* first, char* last, double value, int decimals) noexcept;

/** Writes value in general notation with at most six significant digits and no trailing
    zeros, as printf's "%g" does in the C locale. Otherwise like writeFixed.
*/
char* writeGeneral (char* first, char* last, double value) noexcept;

/** value with exactly decimals digits after the point (1.0884353741 with 4 gives "1.0884"). */
juce::String formatFixed (double value, int decimals);

/** A number in general notation with at most six significant digits and no trailing zeros
    (48000.0 gives "48000", 1.0884353741 gives "1.08844"): the form every log message uses
    for a rate or tempo that has no fixed number of decimals.
*/
juce::String formatGeneral (double value);

} // namespace alc
