#include "engine/PreviewEngine.h"

#include "engine/LoopPreparation.h"
#include "support/DiagnosticLog.h"
#include "support/PathText.h"

namespace alc
{

std::unique_ptr<LoopBuffer> PreviewEngine::loadLoop (const std::string& pathBytes, std::int32_t renderBpm,
                                                     const std::atomic<bool>* stop, LoadOutcome* whyNot)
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
        return std::unique_ptr<LoopBuffer>();
    };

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

    const LoopRequest request {name, renderBpm, hostRate, stop};
    auto prepared = prepareLoop (*reader, request, log);
    if (! prepared.has_value())
        return fail (stop != nullptr && stop->load() ? LoadOutcome::cancelled : LoadOutcome::refused);

    if (! prepared->peaks.empty())
    {
        const juce::SpinLock::ScopedLockType lock (peaksLock);
        peaks.swap (prepared->peaks);
    }

    return std::move (prepared->buffer);
}

} // namespace alc
