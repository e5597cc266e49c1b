#include "plugin/LumbraProcessor.h"

// The one symbol JUCE's plug-in wrappers ask the product for.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LumbraProcessor();
}
