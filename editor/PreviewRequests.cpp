#include "editor/PreviewRequests.h"

#include "editor/PagePayloads.h"
#include "support/MusicalKeys.h"

namespace alc::page
{

PreviewPitch previewPitchFor (const juce::var& elementKey, const UserPreferences& preferences)
{
    PreviewPitch pitch;
    pitch.keepPitch = preferences.keepPitch;
    if (pitch.keepPitch && elementKey.isString())
        pitch.transposeSemitones =
            transpositionBetween (elementKey.toString().toStdString(), preferences.previewKey.toStdString())
                .value_or (0);
    return pitch;
}

void requestPreview (PreviewController& controller, const juce::var& payload, const ListedPaths& listed,
                     const UserPreferences& preferences)
{
    // The page names renders by their text in the library JSON; only renders the library
    // lists are loaded, by their bytes.
    // Nothing listed still goes to the load thread, which tells the page there is nothing to play.
    auto renders = renderMapFromPayload (payload, listed).value_or (RenderMap {});

    // The job holds the controller, which the processor owns and which outlives every editor,
    // never the editor itself.
    const auto pitch = previewPitchFor (payload.getProperty ("key", {}), preferences);
    controller.addJob ([&controller, map = std::move (renders), pitch] { controller.loadRenders (map, pitch); });
}

void requestPrefetch (PreviewController& controller, const juce::var& payload, const ListedPaths& listed)
{
    controller.prefetch (neighbourRendersFromPayload (payload, listed));
}

} // namespace alc::page
