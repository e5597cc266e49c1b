#include "engine/PreviewEngine.h"

#include "engine/LagrangeResampler.h"

#include "support/DiagnosticLog.h"
#include "support/NumberFormat.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

namespace alc
{

namespace
{
    constexpr double resamplingThresholdHz = 1.0;
    constexpr int seamCrossfadeLength = 2048;
    constexpr int peakCount = 128;
    // 32 beats of 60 seconds' worth of beats: loop length = rate × 1920 / bpm.
    constexpr double secondsTimesBpmPerLoop = 1920.0;

    juce::String fixed (double value, int decimals)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "%.*f", decimals, value);
        return text;
    }

    bool fitsInAudioBuffer (juce::int64 numSamples)
    {
        return numSamples > 0 && numSamples <= std::numeric_limits<int>::max();
    }

    /** Resamples every channel of decoded by ratio into a buffer of outLength samples. Past
        the decoded audio the interpolator reads silence, never beyond the buffer.
    */
    void resampleInto (juce::AudioBuffer<float>& resampled, const juce::AudioBuffer<float>& decoded, double ratio,
                       int outLength)
    {
        resampled.setSize (decoded.getNumChannels(), outLength);
        resampleLagrange (decoded, resampled, ratio);
    }

    /** Blends the last F samples of the loop into its first F, so the wrap from the loop's end
        back to its start continues the audio instead of jumping.
    */
    void bakeSeamCrossfade (juce::AudioBuffer<float>& audio, juce::int64 loopLength)
    {
        constexpr auto fadeLength = seamCrossfadeLength;
        if (loopLength < 2 * fadeLength || loopLength > audio.getNumSamples())
            return;

        const auto tailStart = static_cast<int> (loopLength) - fadeLength;

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        {
            auto* samples = audio.getWritePointer (channel);

            for (int j = 0; j < fadeLength; ++j)
            {
                const auto t = static_cast<float> (j) / static_cast<float> (fadeLength);
                samples[j] = (1.0f - t) * samples[tailStart + j] + t * samples[j];
            }
        }
    }

    std::vector<float> measurePeaks (const juce::AudioBuffer<float>& audio, int binLength)
    {
        std::vector<float> values (peakCount, 0.0f);
        const auto* samples = audio.getReadPointer (0);

        for (int bin = 0; bin < peakCount; ++bin)
            for (int i = bin * binLength; i < (bin + 1) * binLength; ++i)
                values[(size_t) bin] = std::max (values[(size_t) bin], std::abs (samples[i]));

        return values;
    }
} // namespace

std::unique_ptr<LoopBuffer> PreviewEngine::loadLoop (const std::string& path, std::int32_t renderBpm)
{
    // One reading for the whole preparation, even if the host prepares again meanwhile.
    const auto hostRate = hostSampleRate.load();

    const auto pathText = juce::String::fromUTF8 (path.c_str());
    if (! juce::File::isAbsolutePath (pathText))
        return {};

    const std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (juce::File (pathText)));
    if (reader == nullptr || reader->lengthInSamples == 0)
        return {};

    if (! fitsInAudioBuffer (reader->lengthInSamples) || reader->numChannels == 0 || reader->sampleRate <= 0.0 ||
        renderBpm <= 0)
        return {};

    const auto fileRate = reader->sampleRate;
    const auto length = static_cast<int> (reader->lengthInSamples);
    auto& log = DiagnosticLog::getInstance();

    // A render too long for the memory at hand fails here, before anything the audio thread
    // sees has changed; the preview that plays goes on.
    try
    {
        auto loop = std::make_unique<LoopBuffer>();
        loop->sampleRate = static_cast<std::int32_t> (fileRate);
        loop->numChannels = static_cast<std::int32_t> (reader->numChannels);
        loop->renderBpm = renderBpm;

        juce::AudioBuffer<float> decoded (loop->numChannels, length);
        reader->read (&decoded, 0, length, 0, true, true);

        const auto resampled = std::abs (fileRate - hostRate) > resamplingThresholdHz;

        if (resampled)
        {
            const auto ratio = fileRate / hostRate;
            const auto outLength = static_cast<juce::int64> (std::ceil (length / ratio));
            if (! fitsInAudioBuffer (outLength))
                return {};

            resampleInto (loop->audio, decoded, ratio, static_cast<int> (outLength));
            loop->sampleRate = static_cast<std::int32_t> (hostRate);

            log.log ("[RESAMPLE] direct, ratio=" + fixed (ratio, 4) + ", fileSR=" + formatGeneral (fileRate) +
                     ", hostSR=" + formatGeneral (hostRate));
        }
        else
        {
            loop->audio = std::move (decoded);
            log.log (juce::String::fromUTF8 ("[RESAMPLE] NONE \xe2\x80\x94 file SR matches host SR (") +
                     formatGeneral (fileRate) + ")");
        }

        const auto fullLoop =
            static_cast<juce::int64> (static_cast<double> (loop->sampleRate) * (secondsTimesBpmPerLoop / renderBpm));
        loop->loopLength = std::min (static_cast<juce::int64> (loop->audio.getNumSamples()), fullLoop);

        bakeSeamCrossfade (loop->audio, loop->loopLength);
        log.log ("[CROSSFADE] pre-baked " + juce::String (seamCrossfadeLength) + " samples (Windows)");

        const auto binLength = static_cast<int> (loop->loopLength) / peakCount;
        if (binLength >= 1)
        {
            auto measured = measurePeaks (loop->audio, binLength);
            const juce::SpinLock::ScopedLockType lock (peaksLock);
            peaks.swap (measured);
        }

        const auto expected = secondsTimesBpmPerLoop / renderBpm * hostRate;
        const auto delta = static_cast<double> (loop->loopLength) - expected;
        const auto loopLengthText = juce::String (static_cast<juce::int64> (loop->loopLength));
        log.log ("[LOAD] file: " + pathText + ", fileSR: " + formatGeneral (fileRate) +
                 ", hostSR: " + formatGeneral (hostRate) + ", resampled: " + (resampled ? "yes" : "no") +
                 ", loopLen: " + loopLengthText + " frames, effectiveLoop: " + loopLengthText +
                 ", fadeLen: 0, BPM: " + juce::String (renderBpm) + ", expectedLoopLen: " + fixed (expected, 1) +
                 ", loopDelta: " + fixed (delta, 1) + " (" + fixed (delta / hostRate * 1000.0, 3) + "ms)");

        return loop;
    }
    catch (const std::bad_alloc&)
    {
        log.log ("[LOAD] WARNING: not enough memory to load " + pathText);
        return {};
    }
}

} // namespace alc
