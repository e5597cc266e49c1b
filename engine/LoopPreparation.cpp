#include "engine/LoopPreparation.h"

#include "engine/LagrangeResampler.h"
#include "engine/TimeStretch.h"

#include "support/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

namespace alc
{

namespace
{
    constexpr double resamplingThresholdHz = 1.0;
    constexpr int seamCrossfadeLength = 2048;
    constexpr int peakCount = 128;
    // 32 beats of 60 seconds' worth of beats: loop length = rate × 1920 / bpm.
    constexpr double secondsTimesBpmPerLoop = 1920.0;
    // Output sample i of the interpolator reads the input up to sample i × ratio; a few more
    // cover the rounding of its running position over millions of steps.
    constexpr juce::int64 resamplerLookAhead = 8;

    bool isSaneRate (double rate)
    {
        // Written so that NaN fails too.
        return rate >= loopLimits::minSampleRate && rate <= loopLimits::maxSampleRate;
    }

    bool stopRequested (const LoopRequest& request)
    {
        return request.stop != nullptr && request.stop->load (std::memory_order_relaxed);
    }

    /** Why the file or the host is outside loopLimits, or nothing when both are within. */
    std::optional<juce::String> refusal (const juce::AudioFormatReader& reader, const LoopRequest& request)
    {
        if (reader.lengthInSamples < 0)
            return "negative length " + juce::String (reader.lengthInSamples);
        if (reader.numChannels < 1 || reader.numChannels > loopLimits::maxChannels)
            return "channel count " + juce::String (reader.numChannels) + " outside 1.." +
                   juce::String (loopLimits::maxChannels);
        if (! isSaneRate (reader.sampleRate))
            return "sample rate " + formatGeneral (reader.sampleRate) + " Hz outside " +
                   formatGeneral (loopLimits::minSampleRate) + ".." + formatGeneral (loopLimits::maxSampleRate) + " Hz";
        if (! isSaneRate (request.hostRate))
            return "host sample rate " + formatGeneral (request.hostRate) + " Hz outside " +
                   formatGeneral (loopLimits::minSampleRate) + ".." + formatGeneral (loopLimits::maxSampleRate) + " Hz";
        if (request.renderBpm < loopLimits::minRenderBpm)
            return "render tempo " + juce::String (request.renderBpm) + " BPM below " +
                   juce::String (loopLimits::minRenderBpm) + " BPM";
        return std::nullopt;
    }

    /** Resamples decoded by ratio into all of resampled on a thread of its own while the
        loading thread decodes: each chunk of output waits only for the input it reads, so
        resampling ends about one chunk after decoding does. The chunks are those of a
        resampling after decoding, so the output is the same.
    */
    class ResamplingWorker
    {
    public:
        ResamplingWorker (const juce::AudioBuffer<float>& decodedToRead, juce::AudioBuffer<float>& resampledToWrite,
                          double ratioToUse, const LoopRequest& requestToObey)
            : decoded (decodedToRead),
              resampled (resampledToWrite),
              ratio (ratioToUse),
              request (requestToObey),
              thread ([this] { run(); })
        {
        }

        /** Never returns before the thread has, so the buffers it uses outlive it. */
        ~ResamplingWorker()
        {
            {
                const std::lock_guard lock (mutex);
                abandoned = true;
            }
            inputArrived.notify_one();
            if (thread.joinable())
                thread.join();
        }

        /** The first frames of decoded hold their final samples now. */
        void inputDecoded (int frames)
        {
            {
                const std::lock_guard lock (mutex);
                available = frames;
            }
            inputArrived.notify_one();
        }

        /** Waits for the last output; false when the worker gave up because of a stop. */
        bool finish()
        {
            thread.join();
            return complete;
        }

    private:
        void run()
        {
            LagrangeResampler resampler (ratio);
            const auto total = resampled.getNumSamples();

            while (resampler.getNumWritten() < total)
            {
                const auto end =
                    std::min<juce::int64> (total, resampler.getNumWritten() + (juce::int64) framesPerChunk);
                const auto needed = std::min<juce::int64> (
                    decoded.getNumSamples(), (juce::int64) std::ceil ((double) end * ratio) + resamplerLookAhead);
                {
                    std::unique_lock lock (mutex);
                    inputArrived.wait (lock, [&] { return abandoned || available >= needed; });
                    if (abandoned)
                        return;
                }
                if (stopRequested (request))
                    return;
                resampler.process (decoded, resampled, framesPerChunk);
            }
            complete = true;
        }

        const juce::AudioBuffer<float>& decoded;
        juce::AudioBuffer<float>& resampled;
        const double ratio;
        const LoopRequest& request;
        std::mutex mutex;
        std::condition_variable inputArrived;
        juce::int64 available = 0;
        bool abandoned = false;
        bool complete = false;
        // Last, so the thread starts once everything it uses exists.
        std::thread thread;
    };

    /** Reads frames [0, numFrames) of reader into decoded, chunk by chunk, telling worker, if
        any, after each one; false when stopped.
    */
    bool decode (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& decoded, const LoopRequest& request,
                 ResamplingWorker* worker = nullptr)
    {
        const auto numFrames = decoded.getNumSamples();
        for (int start = 0; start < numFrames; start += framesPerChunk)
        {
            if (stopRequested (request))
                return false;
            const auto frames = std::min (framesPerChunk, numFrames - start);
            reader.read (&decoded, start, frames, start, true, true);
            if (worker != nullptr)
                worker->inputDecoded (start + frames);
        }
        return ! stopRequested (request);
    }

    /** Resamples decoded by ratio into all of resampled, chunk by chunk, after decoding; false
        when stopped. Only where no thread can be started.
    */
    bool resample (const juce::AudioBuffer<float>& decoded, juce::AudioBuffer<float>& resampled, double ratio,
                   const LoopRequest& request)
    {
        LagrangeResampler resampler (ratio);
        while (resampler.getNumWritten() < resampled.getNumSamples())
        {
            if (stopRequested (request))
                return false;
            resampler.process (decoded, resampled, framesPerChunk);
        }
        return ! stopRequested (request);
    }

    /** Decodes all of decoded from reader and resamples it by ratio into resampled, the two
        overlapping on two threads; false when stopped.
    */
    bool decodeAndResample (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& decoded,
                            juce::AudioBuffer<float>& resampled, double ratio, const LoopRequest& request)
    {
        std::optional<ResamplingWorker> worker;
        try
        {
            worker.emplace (decoded, resampled, ratio, request);
        }
        catch (const std::system_error&)
        {
            // No thread to be had: the same work, one step after the other.
            return decode (reader, decoded, request) && resample (decoded, resampled, ratio, request);
        }

        if (! decode (reader, decoded, request, &*worker))
            return false;
        return worker->finish() && ! stopRequested (request);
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

    std::vector<float> measurePeaks (const juce::AudioBuffer<float>& audio, juce::int64 loopLength)
    {
        const auto binLength = static_cast<int> (loopLength) / peakCount;
        if (binLength < 1)
            return {};

        std::vector<float> values (peakCount, 0.0f);
        const auto* samples = audio.getReadPointer (0);

        for (int bin = 0; bin < peakCount; ++bin)
            for (int i = bin * binLength; i < (bin + 1) * binLength; ++i)
                values[(size_t) bin] = std::max (values[(size_t) bin], std::abs (samples[i]));

        return values;
    }

    /** The loop as prepareLoop makes it, stretched to the host's tempo instead of resampled;
        the request is within loopLimits already.
    */
    std::optional<PreparedLoop> prepareStretchedLoop (juce::AudioFormatReader& reader, const LoopRequest& request,
                                                      const LoadMessageSink& log)
    {
        const auto warn = [&] (const juce::String& reason)
        {
            log ("[LOAD] WARNING: refused " + request.name + ": " + reason);
            return std::nullopt;
        };

        const auto& keep = *request.keepPitch;
        // Written so that NaN fails too.
        if (! (keep.hostBpm >= pitchKeepingLimits::minHostBpm && keep.hostBpm <= pitchKeepingLimits::maxHostBpm))
            return warn ("host tempo " + formatGeneral (keep.hostBpm) + " BPM outside " +
                         formatGeneral (pitchKeepingLimits::minHostBpm) + ".." +
                         formatGeneral (pitchKeepingLimits::maxHostBpm) + " BPM for a stretch");
        if (std::abs (keep.transposeSemitones) > pitchKeepingLimits::maxTransposeSemitones)
            return warn ("a transposition of " + juce::String (keep.transposeSemitones) + " semitones");

        const auto fileRate = reader.sampleRate;
        const auto hostRate = request.hostRate;
        const auto numChannels = static_cast<int> (reader.numChannels);
        const auto fullLoop = static_cast<juce::int64> (fileRate * (secondsTimesBpmPerLoop / request.renderBpm));
        const auto loopFrames = std::min (reader.lengthInSamples, fullLoop);
        // A render shorter than its 32 beats keeps its share of the stretched loop.
        const auto stretchedLoop = static_cast<juce::int64> (hostRate * (secondsTimesBpmPerLoop / keep.hostBpm));
        const auto outputFrames =
            loopFrames == fullLoop
                ? stretchedLoop
                : static_cast<juce::int64> (static_cast<double> (stretchedLoop) * static_cast<double> (loopFrames) /
                                            static_cast<double> (fullLoop));

        if (std::max (loopFrames, outputFrames) * numChannels > loopLimits::maxLoopSamples)
            return warn ("a loop of " + juce::String (std::max (loopFrames, outputFrames)) + " frames of " +
                         juce::String (numChannels) + " channels is more than " +
                         juce::String (loopLimits::maxLoopSamples) + " samples");

        const auto stretch = static_cast<double> (outputFrames) / static_cast<double> (loopFrames);
        if (! (stretch >= 1.0 / maxStretchFactor && stretch <= maxStretchFactor))
            return warn ("a stretch by " + formatFixed (stretch, 3) + " from " + juce::String (request.renderBpm) +
                         " to " + formatGeneral (keep.hostBpm) + " BPM");

        // The output plays at the host's rate, which moves every frequency by hostRate / fileRate;
        // the stretcher's pitch factor takes that back out, and adds the transposition.
        const auto pitchScale = std::pow (2.0, keep.transposeSemitones / 12.0) * fileRate / hostRate;

        try
        {
            juce::AudioBuffer<float> decoded (numChannels, static_cast<int> (loopFrames));
            if (! decode (reader, decoded, request))
                return std::nullopt;

            auto stretched = stretchLoop (decoded, loopFrames, fileRate, {outputFrames, pitchScale}, request.stop);
            if (! stretched)
                return stopRequested (request) ? std::nullopt : warn ("the stretch failed");

            auto loop = std::make_unique<LoopBuffer>();
            loop->audio = std::move (*stretched);
            loop->sampleRate = static_cast<std::int32_t> (hostRate);
            loop->numChannels = numChannels;
            loop->loopLength = outputFrames;
            loop->renderBpm = request.renderBpm;

            bakeSeamCrossfade (loop->audio, loop->loopLength);
            auto peaks = measurePeaks (loop->audio, loop->loopLength);

            log ("[STRETCH] file: " + request.name + ", fileSR: " + formatGeneral (fileRate) +
                 ", hostSR: " + formatGeneral (hostRate) + ", BPM: " + juce::String (request.renderBpm) + " -> " +
                 formatGeneral (keep.hostBpm) + ", transpose: " + juce::String (keep.transposeSemitones) +
                 ", loopLen: " + juce::String (outputFrames) + " frames");

            return PreparedLoop {std::move (loop), std::move (peaks)};
        }
        catch (const std::bad_alloc&)
        {
            log ("[LOAD] WARNING: not enough memory to load " + request.name);
            return std::nullopt;
        }
    }
} // namespace

std::optional<PreparedLoop> prepareLoop (juce::AudioFormatReader& reader, const LoopRequest& request,
                                         const LoadMessageSink& log)
{
    const auto warn = [&] (const juce::String& reason)
    {
        log ("[LOAD] WARNING: refused " + request.name + ": " + reason);
        return std::nullopt;
    };

    if (const auto reason = refusal (reader, request))
        return warn (*reason);

    if (reader.lengthInSamples == 0)
        return warn ("it holds no audio");

    if (request.renderBpm <= 0)
        return warn ("its tempo " + juce::String (request.renderBpm) + " is not a tempo");

    if (request.keepPitch)
        return prepareStretchedLoop (reader, request, log);

    const auto fileRate = reader.sampleRate;
    const auto hostRate = request.hostRate;
    const auto renderBpm = request.renderBpm;
    const auto numChannels = static_cast<int> (reader.numChannels);
    const auto resampled = std::abs (fileRate - hostRate) > resamplingThresholdHz;
    const auto ratio = fileRate / hostRate;

    // Within the limits every one of these is a few hundred million at most.
    const auto bufferRate = static_cast<std::int32_t> (resampled ? hostRate : fileRate);
    const auto fullLoop =
        static_cast<juce::int64> (static_cast<double> (bufferRate) * (secondsTimesBpmPerLoop / renderBpm));
    const auto framesNeeded =
        resampled ? static_cast<juce::int64> (std::ceil (static_cast<double> (fullLoop) * ratio)) + resamplerLookAhead
                  : fullLoop;
    const auto decodeLength = std::min (reader.lengthInSamples, framesNeeded);
    const auto outLength =
        resampled ? static_cast<juce::int64> (std::ceil (static_cast<double> (decodeLength) / ratio)) : decodeLength;

    if (std::max (decodeLength, outLength) * numChannels > loopLimits::maxLoopSamples)
        return warn ("a loop of " + juce::String (std::max (decodeLength, outLength)) + " frames of " +
                     juce::String (numChannels) + " channels is more than " +
                     juce::String (loopLimits::maxLoopSamples) + " samples");

    // A render too large for the memory at hand fails here, before anything the audio thread
    // sees has changed; the preview that plays goes on.
    try
    {
        auto loop = std::make_unique<LoopBuffer>();
        loop->sampleRate = static_cast<std::int32_t> (fileRate);
        loop->numChannels = numChannels;
        loop->renderBpm = renderBpm;

        juce::AudioBuffer<float> decoded (numChannels, static_cast<int> (decodeLength));

        if (resampled)
        {
            loop->audio.setSize (numChannels, static_cast<int> (outLength));
            if (! decodeAndResample (reader, decoded, loop->audio, ratio, request))
                return std::nullopt;

            loop->sampleRate = bufferRate;
            log ("[RESAMPLE] direct, ratio=" + formatFixed (ratio, 4) + ", fileSR=" + formatGeneral (fileRate) +
                 ", hostSR=" + formatGeneral (hostRate));
        }
        else
        {
            if (! decode (reader, decoded, request))
                return std::nullopt;
            loop->audio = std::move (decoded);
            log (juce::String::fromUTF8 ("[RESAMPLE] NONE \xe2\x80\x94 file SR matches host SR (") +
                 formatGeneral (fileRate) + ")");
        }

        loop->loopLength = std::min (static_cast<juce::int64> (loop->audio.getNumSamples()), fullLoop);

        bakeSeamCrossfade (loop->audio, loop->loopLength);
        log ("[CROSSFADE] pre-baked " + juce::String (seamCrossfadeLength) + " samples (Windows)");

        auto peaks = measurePeaks (loop->audio, loop->loopLength);

        const auto expected = secondsTimesBpmPerLoop / renderBpm * hostRate;
        const auto delta = static_cast<double> (loop->loopLength) - expected;
        const auto loopLengthText = juce::String (static_cast<juce::int64> (loop->loopLength));
        log ("[LOAD] file: " + request.name + ", fileSR: " + formatGeneral (fileRate) +
             ", hostSR: " + formatGeneral (hostRate) + ", resampled: " + (resampled ? "yes" : "no") +
             ", loopLen: " + loopLengthText + " frames, effectiveLoop: " + loopLengthText +
             ", fadeLen: 0, BPM: " + juce::String (renderBpm) + ", expectedLoopLen: " + formatFixed (expected, 1) +
             ", loopDelta: " + formatFixed (delta, 1) + " (" + formatFixed (delta / hostRate * 1000.0, 3) + "ms)");

        return PreparedLoop {std::move (loop), std::move (peaks)};
    }
    catch (const std::bad_alloc&)
    {
        log ("[LOAD] WARNING: not enough memory to load " + request.name);
        return std::nullopt;
    }
}

} // namespace alc
