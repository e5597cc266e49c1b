#include "engine/PreviewEngine.h"

#include "engine/LoopPreparation.h"
#include "engine/RenderChoice.h"
#include "platform/FileStamp.h"
#include "support/DiagnosticLog.h"
#include "support/PathText.h"

namespace alc
{

std::unique_ptr<LoopBuffer> PreviewEngine::loadLoop (const std::string& pathBytes, std::int32_t renderBpm,
                                                     const std::atomic<bool>* stop, LoadOutcome* whyNot,
                                                     const std::optional<PitchKeeping>& keep)
{
    auto loop = obtainLoop (pathBytes, renderBpm, stop, whyNot, keep);
    if (loop == nullptr)
        return nullptr;

    if (! loop->peaks.empty())
    {
        auto loopPeaks = loop->peaks;
        const juce::SpinLock::ScopedLockType lock (peaksLock);
        peaks.swap (loopPeaks);
    }

    return loopReferringTo (std::move (loop));
}

bool PreviewEngine::prefetchRenders (const RenderMap& renders, double bpm, const std::atomic<bool>* stop)
{
    const auto chosen = chooseRender (renders, bpm);
    return chosen > 0 && obtainLoop (renders.at (chosen), chosen, stop, nullptr) != nullptr;
}

std::shared_ptr<const CachedLoop> PreviewEngine::obtainLoop (const std::string& pathBytes, std::int32_t renderBpm,
                                                             const std::atomic<bool>* stop, LoadOutcome* whyNot,
                                                             const std::optional<PitchKeeping>& keep, bool cachedOnly)
{
    // One reading for the whole preparation, even if the host prepares again meanwhile.
    const auto hostRate = hostSampleRate.load();
    // File names are bytes; messages carry the reversible text of them.
    const auto name = juce::String::fromUTF8 (pathText (pathBytes).c_str());
    const auto log = [] (const juce::String& message) { DiagnosticLog::getInstance().log (message); };

    const auto fail = [&] (LoadOutcome outcome)
    {
        if (whyNot != nullptr)
            *whyNot = outcome;
        return std::shared_ptr<const CachedLoop>();
    };

    // Stamped before the file is opened: what is read afterwards is at least as new as the stamp.
    const auto stamp = platform::fileStamp (pathBytes);
    std::optional<LoopKey> key;
    if (stamp.has_value())
    {
        key = LoopKey {pathBytes, *stamp, hostRate, renderBpm};
        if (keep.has_value())
        {
            key->stretchedBpm = keep->hostBpm;
            key->transposeSemitones = keep->transposeSemitones;
        }
        if (auto cached = cache.find (*key))
        {
            log ("[LOAD] cached: " + name + ", BPM: " + juce::String (renderBpm));
            return cached;
        }
    }

    if (cachedOnly)
        return fail (LoadOutcome::cancelled);

    auto stream = openRender (pathBytes);
    if (stream == nullptr)
    {
        log ("[LOAD] WARNING: cannot read " + name);
        return fail (LoadOutcome::unreadable);
    }

    const std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (std::move (stream)));
    if (reader == nullptr)
    {
        log ("[LOAD] WARNING: no audio format can decode " + name);
        return fail (LoadOutcome::unreadable);
    }

    LoopRequest request {name, renderBpm, hostRate, stop};
    request.keepPitch = keep;
    auto prepared = prepareLoop (*reader, request, log);
    if (! prepared.has_value())
        return fail (stop != nullptr && stop->load() ? LoadOutcome::cancelled : LoadOutcome::refused);

    auto loop = std::make_shared<CachedLoop>();
    loop->loop = std::move (*prepared->buffer);
    loop->peaks = std::move (prepared->peaks);

    // A file that changed while it was read may have given a mix of two versions: it plays
    // this once and is read again next time.
    if (key.has_value() && platform::fileStamp (pathBytes) == key->stamp)
        cache.insert (std::move (*key), loop);

    return loop;
}

} // namespace alc
