#pragma once

#include "content/ContentProvider.h"
#include "plugin/PreviewController.h"
#include "support/UserPreferences.h"

#include <juce_core/juce_core.h>

/** What the page's preview events ask of the controller, apart from the editor so that a
    benchmark can time a click the way the editor handles it.
*/
namespace alc::page
{

/** "playElement": queues the load of the element's listed renders, keeping their pitch when
    the producer prefers so, and then moving an element that has a key ("key" in the payload)
    into the producer's preview key.
*/
void requestPreview (PreviewController& controller, const juce::var& payload, std::shared_ptr<ContentProvider> provider,
                     const UserPreferences& preferences = {});

/** How the producer's preferences have an element in the key given sound: elements without a
    key, or with no preview key picked, keep their own.
*/
PreviewPitch previewPitchFor (const juce::var& elementKey, const UserPreferences& preferences);

/** "prefetchElements": prepares the listed renders of the elements next to the selection
    behind every load, dropping the neighbours asked for before.
*/
void requestPrefetch (PreviewController& controller, const juce::var& payload, ContentProvider& provider);

} // namespace alc::page
