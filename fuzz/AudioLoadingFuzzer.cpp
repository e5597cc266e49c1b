// Feeds arbitrary bytes as a render file through the engine's own loop preparation, in every
// format the engine reads (WAV, AIFF, FLAC, Ogg Vorbis): whatever a header claims, loading
// must end soon, within its memory bounds, without undefined behaviour, and give a loop that
// lies within its buffer.
//
// Input: one byte choosing the host's sample rate, one choosing the render tempo, then the file.

#include "engine/LoopPreparation.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
// The plug-in's own rates and tempos, plus fast tempos whose short loops keep most runs quick.
constexpr double hostRates[] = {44100.0, 48000.0, 96000.0, 8000.0};
constexpr std::int32_t renderTempos[] = {120, 145, 1920, 7680};

juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;
    static const bool registered = [] { return manager.registerBasicFormats(), true; }();
    juce::ignoreUnused (registered);
    return manager;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;

    const alc::LoopRequest request {"fuzz.input", renderTempos[data[1] % 4], hostRates[data[0] % 4], nullptr};
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats().createReaderFor (std::make_unique<juce::MemoryInputStream> (data + 2, size - 2, false)));
    if (reader == nullptr)
        return 0;

    const auto prepared = alc::prepareLoop (*reader, request, [] (const juce::String&) {});
    if (prepared.has_value())
    {
        const auto& loop = *prepared->buffer;
        if (loop.loopLength < 0 || loop.loopLength > loop.audio.getNumSamples() ||
            loop.audio.getNumChannels() != loop.numChannels)
            std::abort();
    }
    return 0;
}
