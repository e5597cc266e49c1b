#include "engine/PreviewEngine.h"

#include "engine/LoopPreparation.h"
#include "support/DiagnosticLog.h"
#include "support/PathText.h"

namespace alc
{

std::unique_ptr<LoopBuffer> PreviewEngine::loadLoop (const std::string& pathBytes, std::int32_t renderBpm,
                                                     const std::atomic<bool>* stop)
{
    // One reading for the whole preparation, even if the host prepares again meanwhile.
    const auto hostRate = hostSampleRate.load();

    auto stream = openRender (pathBytes);
    if (stream == nullptr)
        return {};

    const std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (std::move (stream)));
    if (reader == nullptr)
        return {};

    // File names are bytes; messages carry the reversible text of them.
    const LoopRequest request {juce::String::fromUTF8 (pathText (pathBytes).c_str()), renderBpm, hostRate, stop};
    auto prepared = prepareLoop (*reader, request,
                                 [] (const juce::String& message) { DiagnosticLog::getInstance().log (message); });
    if (! prepared.has_value())
        return {};

    if (! prepared->peaks.empty())
    {
        const juce::SpinLock::ScopedLockType lock (peaksLock);
        peaks.swap (prepared->peaks);
    }

    return std::move (prepared->buffer);
}

} // namespace alc
