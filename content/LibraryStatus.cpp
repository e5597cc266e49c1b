/*
 * Compares indexing states and turns them into the JSON object the page receives, with the enum
 * values spelled as text.
 */
#include "content/LibraryStatus.h"

#include "support/PathText.h"

namespace alc
{

bool LibraryStatus::operator== (const LibraryStatus& other) const
{
    return state == other.state && packsFound == other.packsFound && revision == other.revision &&
           folder == other.folder && libraryPath == other.libraryPath;
}

const char* toText (LibraryStatus::State state)
{
    switch (state)
    {
        case LibraryStatus::State::scanning:
            return "scanning";
        case LibraryStatus::State::ready:
            return "ready";
        case LibraryStatus::State::failed:
            return "failed";
    }
    // Reached only by a value outside the enum; without a default case, compilers can still warn
    // about an unhandled state.
    return "failed";
}

juce::var libraryStatusToVar (const LibraryStatus& status)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("state", toText (status.state));
    object->setProperty ("packsFound", static_cast<juce::int64> (status.packsFound));
    object->setProperty ("revision", static_cast<juce::int64> (status.revision));
    // Left out otherwise, so the page finds "reason" only beside "failed".
    if (status.state == LibraryStatus::State::failed)
        object->setProperty ("reason", toText (status.folder));
    object->setProperty ("libraryPath", juce::String::fromUTF8 (pathText (status.libraryPath).c_str()));
    // The var takes over the object by reference counting, hence the release.
    return juce::var (object.release());
}

} // namespace alc
