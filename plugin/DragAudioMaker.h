#pragma once

#include "plugin/DragAudioCache.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace alc
{

/** Makes drag audio on a thread of its own, so neither the message thread nor the preview's
    load thread waits for decoding or the disk. Requests run one at a time, in order; each
    answer comes back on the message thread.
*/
class DragAudioMaker
{
public:
    using Done = std::function<void (DragAudioResult)>;
    /** Where the cache lies; asked on the maker's thread, since finding it may touch the disk. */
    using FolderFinder = std::function<juce::File()>;

    explicit DragAudioMaker (FolderFinder findFolderToUse);

    /** Gives up the running request within one chunk of its decoding, drops the queued ones
        (their answers never come) and waits at most 2000 ms for the thread.
    */
    ~DragAudioMaker();

    void make (DragAudioRequest request, Done done);

private:
    FolderFinder findFolder;
    std::atomic<bool> stop {false};
    juce::ThreadPool pool {1};

    JUCE_DECLARE_NON_COPYABLE (DragAudioMaker)
};

} // namespace alc
