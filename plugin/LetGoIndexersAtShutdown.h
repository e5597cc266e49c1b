#pragma once

#include <juce_events/juce_events.h>

namespace alc
{

/** Made with the first plug-in object and deleted as JUCE shuts down after the last one has
    gone: it waits there for the library indexers let go of to be destroyed, so that none is still
    running when the host unloads the module, where waiting for it could deadlock on Windows.
*/
class LetGoIndexersAtShutdown : private juce::DeletedAtShutdown
{
public:
    LetGoIndexersAtShutdown() = default;
    ~LetGoIndexersAtShutdown() override;

    JUCE_DECLARE_SINGLETON (LetGoIndexersAtShutdown, false)
};

} // namespace alc
