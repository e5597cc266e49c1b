#pragma once

#include <juce_graphics/juce_graphics.h>

namespace alc
{

/** A font description in the builder form newer JUCE versions use, so text settings read the
    same here; makeFont turns it into this JUCE's Font.
*/
struct FontOptions
{
    FontOptions withHeight (float newHeight) const
    {
        auto copy = *this;
        copy.height = newHeight;
        return copy;
    }

    float height = 15.0f;
};

inline juce::Font makeFont (const FontOptions& options)
{
    return juce::Font (options.height);
}

} // namespace alc
