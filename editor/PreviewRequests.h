#pragma once

#include "content/ContentProvider.h"
#include "plugin/DragAudioCache.h"
#include "plugin/PreviewController.h"
#include "support/UserPreferences.h"

#include <juce_core/juce_core.h>

#include <optional>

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

/** The tempo and rate the processor follows now, for a bounce of what it plays. */
struct FollowedTempo
{
    /** The engine's render choice for a preview that does not keep its pitch. */
    int selectionBpm = 120;
    /** The host's tempo, exact. */
    double hostBpm = 120.0;
    double hostRate = 44100.0;
};

/** "prepareDragAudio": the loop as a preview of the same element sounds now. The render is the
    one that preview plays (for the selection tempo, or the nearest to the host's tempo when it
    keeps its pitch), bounced at the host's exact tempo and rate, and with Key lock stretched
    and moved into the preview key as "playElement" has it ("key" in the payload). Nothing
    when none of renders is listed.
*/
std::optional<DragAudioRequest> dragAudioRequestFor (const juce::var& payload, const RenderMap& renders,
                                                     const FollowedTempo& tempo,
                                                     const UserPreferences& preferences = {});

/** "prefetchElements": prepares the listed renders of the elements next to the selection
    behind every load, dropping the neighbours asked for before.
*/
void requestPrefetch (PreviewController& controller, const juce::var& payload, ContentProvider& provider);

} // namespace alc::page
