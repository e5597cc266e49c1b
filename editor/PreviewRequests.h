#pragma once

#include "library/ListedPaths.h"
#include "plugin/PreviewController.h"

#include <juce_core/juce_core.h>

/** What the page's preview events ask of the controller, apart from the editor so that a
    benchmark can time a click the way the editor handles it.
*/
namespace alc::page
{

/** "playElement": queues the load of the element's listed renders. */
void requestPreview (PreviewController& controller, const juce::var& payload, const ListedPaths& listed);

/** "prefetchElements": prepares the listed renders of the elements next to the selection
    behind every load, dropping the neighbours asked for before.
*/
void requestPrefetch (PreviewController& controller, const juce::var& payload, const ListedPaths& listed);

} // namespace alc::page
