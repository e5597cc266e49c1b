#pragma once

#include <juce_core/juce_core.h>

namespace alc
{

/** A number in general notation with at most six significant digits and no trailing zeros
    (48000.0 gives "48000", 1.0884353741 gives "1.08844"): the form every log message uses
    for a rate or tempo that has no fixed number of decimals.
*/
juce::String formatGeneral (double value);

} // namespace alc
