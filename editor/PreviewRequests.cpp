#include "editor/PreviewRequests.h"

#include "editor/PagePayloads.h"
#include "engine/RenderChoice.h"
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

void requestPreview (PreviewController& controller, const juce::var& payload, std::shared_ptr<ContentProvider> provider,
                     const UserPreferences& preferences)
{
    const auto pitch = previewPitchFor (payload.getProperty ("key", {}), preferences);

    // The page names renders by their text in the library JSON; only renders the library
    // lists are loaded, by their bytes. Nothing listed still goes to the load thread, which
    // tells the page there is nothing to play.
    // The job holds the controller, which the processor owns and which outlives every editor,
    // never the editor itself. It looks the renders up on the load thread, which may wait for
    // the first index (until the job is cancelled); the payload goes as a copy of its own.
    controller.addJob (
        [&controller, provider = std::move (provider), request = payload.clone(), pitch]
        {
            const auto library = provider->getLibrary (&controller.getJobStopFlag());
            const auto renders =
                library != nullptr ? renderMapFromPayload (request, library->listedPaths.get()) : std::nullopt;
            controller.loadRenders (renders.value_or (RenderMap {}), pitch);
        });
}

std::optional<DragAudioRequest> dragAudioRequestFor (const juce::var& payload, const RenderMap& renders,
                                                     const FollowedTempo& tempo, const UserPreferences& preferences)
{
    const auto pitch = previewPitchFor (payload.getProperty ("key", {}), preferences);
    const auto chosen =
        chooseRender (renders, pitch.keepPitch ? tempo.hostBpm : static_cast<double> (tempo.selectionBpm));
    if (chosen <= 0)
        return std::nullopt;

    DragAudioRequest request;
    request.renderPath = renders.at (chosen);
    request.renderBpm = chosen;
    request.hostBpm = tempo.hostBpm;
    request.hostRate = tempo.hostRate;
    request.pitch = pitch;
    request.clipName = clipNameFromPayload (payload);
    return request;
}

void requestPrefetch (PreviewController& controller, const juce::var& payload, ContentProvider& provider)
{
    // Nothing to prepare ahead before the first index (the page shows no elements yet), nor in
    // the moment before its files are listed, which this thread never waits for.
    if (const auto library = provider.getCurrentLibrary())
        if (const auto* listed = library->listedPaths.ifBuilt())
            controller.prefetch (neighbourRendersFromPayload (payload, *listed));
}

} // namespace alc::page
