/*
 * Bounces drag audio on a one-thread pool and posts each result to the message thread, except when
 * the request was cancelled.
 */
#include "plugin/DragAudioMaker.h"

namespace alc
{

DragAudioMaker::DragAudioMaker (FolderFinder findFolderToUse)
    : findFolder (std::move (findFolderToUse))
{
}

DragAudioMaker::~DragAudioMaker()
{
    // Raised before the wait, so that a decode in progress can notice it and return early.
    stop.store (true);
    pool.removeAllJobs (true, 2000);
}

void DragAudioMaker::make (DragAudioRequest request, Done done)
{
    pool.addJob (
        [this, request = std::move (request), done = std::move (done)]
        {
            if (stop.load())
                return;

            auto result = DragAudioCache (findFolder()).make (request, &stop);
            if (result.status == DragAudioStatus::cancelled)
                return;

            juce::MessageManager::callAsync ([done, result = std::move (result)] { done (result); });
        });
}

} // namespace alc
