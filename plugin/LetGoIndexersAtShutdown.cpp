/*
 * Waits for the released library indexers during JUCE's shutdown, then clears the singleton
 * pointer.
 */
#include "plugin/LetGoIndexersAtShutdown.h"

#include "content/SharedLibraryIndexers.h"

namespace alc
{

JUCE_IMPLEMENT_SINGLETON (LetGoIndexersAtShutdown)

LetGoIndexersAtShutdown::~LetGoIndexersAtShutdown()
{
    finishLetGoLibraryIndexers();
    clearSingletonInstance();
}

} // namespace alc
