#include "engine/TimeStretch.h"

#include "engine/TransientAlignment.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>
#include <vector>

namespace alc
{

namespace
{
    // A loop shorter than this is no loop to stretch.
    constexpr int minLoopFrames = 32;
    constexpr int framesPerChunk = 16384;
    // Enough of the loop's other end for the stretcher's analysis window to be full of the
    // real neighbourhood at the seam (R3's longest window is well under this at any rate).
    constexpr double wrapSeconds = 0.5;

    bool stopRequested (const std::atomic<bool>* stop)
    {
        return stop != nullptr && stop->load (std::memory_order_relaxed);
    }

    struct Setting
    {
        double sampleRate;
        int channels;
        double ratio;
        double pitchScale;
    };

    /** Frames [from, from + count) of what the stretcher makes of input, where output frame o
        stands for input frame o / ratio as far as the stretcher's reported delay says; nothing
        when stopped.
    */
    std::optional<juce::AudioBuffer<float>> stretchRange (const juce::AudioBuffer<float>& input, const Setting& setting,
                                                          juce::int64 from, juce::int64 count,
                                                          const std::atomic<bool>* stop)
    {
        // Rubber Band's offline mode lets R3 place each transient where its analysis likes,
        // by a few milliseconds either way of a straight time line; its streaming mode holds
        // the one ratio throughout, which is what keeps a loop's beats on the grid.
        using Stretcher = RubberBand::RubberBandStretcher;
        Stretcher stretcher (static_cast<size_t> (setting.sampleRate), static_cast<size_t> (setting.channels),
                             Stretcher::OptionProcessRealTime | Stretcher::OptionEngineFiner |
                                 Stretcher::OptionChannelsTogether | Stretcher::OptionThreadingNever,
                             setting.ratio, setting.pitchScale);
        stretcher.setDebugLevel (0);
        stretcher.setMaxProcessSize (framesPerChunk);

        // Silence first, as the stretcher prefers, then the input, then silence again to push
        // the input's end out; the stretcher's reported delay is skipped.
        const auto startPad = static_cast<int> (stretcher.getPreferredStartPad());
        const auto skip = static_cast<juce::int64> (stretcher.getStartDelay()) + from;
        const auto needed = skip + count;
        const auto inputFrames = input.getNumSamples();
        juce::AudioBuffer<float> feed (setting.channels, startPad + inputFrames + framesPerChunk);
        feed.clear();
        for (int channel = 0; channel < setting.channels; ++channel)
            feed.copyFrom (channel, startPad, input, channel, 0, inputFrames);
        const auto feedFrames = feed.getNumSamples();

        juce::AudioBuffer<float> output (setting.channels, static_cast<int> (needed));
        output.clear();
        std::vector<const float*> in (static_cast<size_t> (setting.channels));
        std::vector<float*> out (static_cast<size_t> (setting.channels));
        juce::int64 written = 0;

        for (int start = 0; start < feedFrames && written < needed; start += framesPerChunk)
        {
            if (stopRequested (stop))
                return std::nullopt;
            const auto chunk = std::min (framesPerChunk, feedFrames - start);
            for (int channel = 0; channel < setting.channels; ++channel)
                in[(size_t) channel] = feed.getReadPointer (channel, start);
            stretcher.process (in.data(), static_cast<size_t> (chunk), start + chunk >= feedFrames);

            for (auto available = stretcher.available(); available > 0 && written < needed;
                 available = stretcher.available())
            {
                const auto take = static_cast<int> (std::min<juce::int64> (available, needed - written));
                for (int channel = 0; channel < setting.channels; ++channel)
                    out[(size_t) channel] = output.getWritePointer (channel, static_cast<int> (written));
                written += static_cast<juce::int64> (stretcher.retrieve (out.data(), static_cast<size_t> (take)));
            }
        }

        // A stretcher that gave less than it promised leaves silence, never old memory.
        juce::AudioBuffer<float> range (setting.channels, static_cast<int> (count));
        range.clear();
        for (int channel = 0; channel < setting.channels; ++channel)
            range.copyFrom (channel, 0, output, channel, static_cast<int> (skip), static_cast<int> (count));
        return range;
    }

    /** How much later than its reported delay the stretcher puts a transient at this setting:
        a ratio-dependent few milliseconds, up to ten at a stretch of two. A train of clicks at
        uneven spacing samples the stretcher's grid at many phases, and their mean lag is what
        the whole loop is moved back by; alignTransients then mends each attack's own offset.
    */
    juce::int64 transientLag (const Setting& setting, const std::atomic<bool>* stop)
    {
        constexpr int clicks = 24;
        const auto rate = setting.sampleRate;
        const auto lead = static_cast<int> (rate * 0.25);
        const auto spacing = static_cast<int> (rate * 0.09);
        const auto burst = static_cast<int> (rate * 0.004);
        const auto clickAt = [&] (int k) { return lead + k * spacing + k * k * 13; };

        juce::AudioBuffer<float> probe (setting.channels, clickAt (clicks) + lead);
        probe.clear();
        for (int k = 0; k < clicks; ++k)
            for (int i = 0; i < burst; ++i)
            {
                const auto t = static_cast<double> (i) / rate;
                const auto value =
                    static_cast<float> (0.9 * std::exp (-t / 0.001) * std::sin (2.0 * M_PI * 2000.0 * t));
                for (int channel = 0; channel < setting.channels; ++channel)
                    probe.setSample (channel, clickAt (k) + i, value);
            }

        const auto length = static_cast<juce::int64> (std::ceil (probe.getNumSamples() * setting.ratio));
        const auto stretched = stretchRange (probe, setting, 0, length, stop);
        if (! stretched)
            return 0;

        const auto* x = stretched->getReadPointer (0);
        const auto window = static_cast<juce::int64> (rate * 0.012);
        std::vector<double> lags;
        for (int k = 0; k < clicks; ++k)
        {
            const auto expected = static_cast<juce::int64> (std::llround (clickAt (k) * setting.ratio));
            const auto from = std::max<juce::int64> (0, expected - window);
            const auto to = std::min<juce::int64> (length, expected + window);
            float peak = 0.0f;
            for (auto i = from; i < to; ++i)
                peak = std::max (peak, std::abs (x[i]));
            for (auto i = from; i < to && peak > 0.0f; ++i)
                if (std::abs (x[i]) >= 0.5f * peak)
                {
                    lags.push_back (static_cast<double> (i - expected));
                    break;
                }
        }
        if (lags.empty())
            return 0;
        return static_cast<juce::int64> (
            std::llround (std::accumulate (lags.begin(), lags.end(), 0.0) / static_cast<double> (lags.size())));
    }

    /** The loop with wrap frames of its end before it and of its start after it. */
    juce::AudioBuffer<float> wrapped (const juce::AudioBuffer<float>& loop, int loopFrames, int wrap)
    {
        juce::AudioBuffer<float> out (loop.getNumChannels(), loopFrames + 2 * wrap);
        for (int channel = 0; channel < loop.getNumChannels(); ++channel)
        {
            out.copyFrom (channel, 0, loop, channel, loopFrames - wrap, wrap);
            out.copyFrom (channel, wrap, loop, channel, 0, loopFrames);
            out.copyFrom (channel, wrap + loopFrames, loop, channel, 0, wrap);
        }
        return out;
    }
} // namespace

std::optional<juce::AudioBuffer<float>> stretchLoop (const juce::AudioBuffer<float>& loop, juce::int64 loopFrames,
                                                     double sampleRate, const StretchPlan& plan,
                                                     const std::atomic<bool>* stop)
{
    const auto channels = loop.getNumChannels();
    if (channels < 1 || loopFrames < minLoopFrames || loopFrames > loop.getNumSamples() || plan.outputFrames < 1)
        return std::nullopt;

    const auto ratio = static_cast<double> (plan.outputFrames) / static_cast<double> (loopFrames);
    // Written so that NaN fails too.
    if (! (ratio >= 1.0 / maxStretchFactor && ratio <= maxStretchFactor))
        return std::nullopt;
    if (! (plan.pitchScale >= 1.0 / maxStretchFactor && plan.pitchScale <= maxStretchFactor))
        return std::nullopt;
    if (! (sampleRate >= 1.0 && sampleRate <= 1.0e6))
        return std::nullopt;

    try
    {
        const Setting setting {sampleRate, channels, ratio, plan.pitchScale};
        const auto lag = transientLag (setting, stop);

        const auto frames = static_cast<int> (loopFrames);
        const auto wrap = std::min (frames, static_cast<int> (sampleRate * wrapSeconds));
        const auto start = static_cast<juce::int64> (std::llround (wrap * ratio)) + lag;
        const auto stretched = stretchRange (wrapped (loop, frames, wrap), setting, std::max<juce::int64> (0, start),
                                             plan.outputFrames, stop);
        if (! stretched)
            return std::nullopt;
        return alignTransients (loop, frames, *stretched, sampleRate);
    }
    catch (const std::bad_alloc&)
    {
        return std::nullopt;
    }
}

bool canStretch() noexcept
{
    return true;
}

} // namespace alc
