#include "editor/PreviewRequests.h"

#include "editor/PagePayloads.h"

namespace alc::page
{

void requestPreview (PreviewController& controller, const juce::var& payload, const ListedPaths& listed)
{
    // The page names renders by their text in the library JSON; only renders the library
    // lists are loaded, by their bytes.
    // Nothing listed still goes to the load thread, which tells the page there is nothing to play.
    auto renders = renderMapFromPayload (payload, listed).value_or (RenderMap {});

    // The job holds the controller, which the processor owns and which outlives every editor,
    // never the editor itself.
    controller.addJob ([&controller, map = std::move (renders)] { controller.loadRenders (map); });
}

void requestPrefetch (PreviewController& controller, const juce::var& payload, const ListedPaths& listed)
{
    controller.prefetch (neighbourRendersFromPayload (payload, listed));
}

} // namespace alc::page
