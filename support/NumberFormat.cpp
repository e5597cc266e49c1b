#include "support/NumberFormat.h"

#include <cstdio>

namespace alc
{

juce::String formatGeneral (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", value);
    return text;
}

} // namespace alc
