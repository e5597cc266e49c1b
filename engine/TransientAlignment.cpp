#include "engine/TransientAlignment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace alc
{

namespace
{
    /** The detector's time scales, in milliseconds. */
    constexpr double blockMs = 1.0;
    constexpr double lookBackMs = 10.0;
    constexpr double attackSearchMs = 5.0;
    constexpr double searchAroundMs = 12.0;
    constexpr double fewestMsBetweenAttacks = 20.0;
    // A stretcher's misplacement stays well inside this; a larger one is a different sound.
    constexpr double largestShiftMs = 5.0;
    // The attack's own stretch of sound, from just before its onset, keeps one shift.
    constexpr double guardMs = 1.0;
    constexpr double holdMs = 5.0;
    // The steepest glide between two attacks' shifts: a 3 % change of speed, half a semitone.
    constexpr double steepestGlide = 0.03;

    // An attack: the level jumps past this multiple of the previous few milliseconds' peak...
    constexpr float riseFactor = 4.0f;
    // ...to at least this share of the loop's loudest millisecond.
    constexpr float loudEnough = 0.1f;

    int framesFor (double ms, double sampleRate)
    {
        return std::max (1, static_cast<int> (std::lround (ms * sampleRate / 1000.0)));
    }

    int wrapIndex (juce::int64 index, int length)
    {
        const auto wrapped = index % length;
        return static_cast<int> (wrapped < 0 ? wrapped + length : wrapped);
    }

    /** The loudest channel's magnitude at each frame. */
    std::vector<float> levelOf (const juce::AudioBuffer<float>& audio, int frames)
    {
        std::vector<float> level (static_cast<size_t> (frames), 0.0f);
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        {
            const auto* x = audio.getReadPointer (channel);
            for (int i = 0; i < frames; ++i)
                level[(size_t) i] = std::max (level[(size_t) i], std::abs (x[i]));
        }
        return level;
    }

    /** Peaks of consecutive blocks of the level (a short last block included). */
    std::vector<float> blockPeaks (const std::vector<float>& level, int block)
    {
        std::vector<float> peaks ((level.size() + (size_t) block - 1) / (size_t) block, 0.0f);
        for (size_t i = 0; i < level.size(); ++i)
            peaks[i / (size_t) block] = std::max (peaks[i / (size_t) block], level[i]);
        return peaks;
    }

    float peakBefore (const std::vector<float>& peaks, int block, int count)
    {
        const auto blocks = static_cast<int> (peaks.size());
        float peak = 0.0f;
        for (int j = 1; j <= count; ++j)
            peak = std::max (peak, peaks[(size_t) wrapIndex (block - j, blocks)]);
        return peak;
    }

    /** Where an attack whose rise shows in a block begins: the first frame reaching half of the
        peak that follows it. The same rule on both loops, so only the timing differs.
    */
    juce::int64 onsetFrom (const std::vector<float>& level, juce::int64 riseStart, int searchFrames)
    {
        const auto frames = static_cast<int> (level.size());
        auto loudest = riseStart;
        for (auto i = riseStart; i < riseStart + searchFrames; ++i)
            if (level[(size_t) wrapIndex (i, frames)] > level[(size_t) wrapIndex (loudest, frames)])
                loudest = i;
        const auto half = 0.5f * level[(size_t) wrapIndex (loudest, frames)];
        for (auto i = loudest - searchFrames; i < loudest; ++i)
            if (level[(size_t) wrapIndex (i, frames)] >= half)
                return i;
        return loudest;
    }

    struct Levels
    {
        std::vector<float> level;
        std::vector<float> peaks;
        int block;
    };

    Levels levelsOf (const juce::AudioBuffer<float>& audio, int frames, double sampleRate)
    {
        Levels levels {levelOf (audio, frames), {}, framesFor (blockMs, sampleRate)};
        levels.peaks = blockPeaks (levels.level, levels.block);
        return levels;
    }

    /** Onsets of the clear attacks of the original, in its frames. */
    std::vector<juce::int64> attacksOf (const Levels& levels, double sampleRate)
    {
        const auto& peaks = levels.peaks;
        const auto loudest = *std::max_element (peaks.begin(), peaks.end());
        const auto lookBack = framesFor (lookBackMs, sampleRate) / levels.block;
        const auto searchFrames = framesFor (attackSearchMs, sampleRate);
        std::vector<juce::int64> onsets;
        for (int b = 0; b < static_cast<int> (peaks.size()); ++b)
        {
            const auto peak = peaks[(size_t) b];
            if (peak < loudEnough * loudest || peak <= riseFactor * peakBefore (peaks, b, lookBack))
                continue;
            const auto onset = onsetFrom (levels.level, static_cast<juce::int64> (b - 1) * levels.block, searchFrames);
            if (onsets.empty() || onset > onsets.back())
                onsets.push_back (onset);
        }
        return onsets;
    }

    /** The onset of the attack in the stretched loop nearest where the ratio puts it: the
        block of the steepest loud rise around there.
    */
    std::optional<juce::int64> findAttackNear (const Levels& levels, juce::int64 expected, double sampleRate)
    {
        const auto& peaks = levels.peaks;
        const auto blocks = static_cast<int> (peaks.size());
        const auto around = framesFor (searchAroundMs, sampleRate) / levels.block;
        const auto lookBack = framesFor (lookBackMs, sampleRate) / levels.block;
        const auto centre = static_cast<int> (expected / levels.block);

        float windowPeak = 0.0f;
        for (int b = centre - around; b <= centre + around; ++b)
            windowPeak = std::max (windowPeak, peaks[(size_t) wrapIndex (b, blocks)]);

        std::optional<int> steepest;
        float steepestRise = riseFactor;
        for (int b = centre - around; b <= centre + around; ++b)
        {
            const auto peak = peaks[(size_t) wrapIndex (b, blocks)];
            if (peak < 0.25f * windowPeak)
                continue;
            const auto before = peakBefore (peaks, b, lookBack);
            const auto rise = before > 0.0f ? peak / before : riseFactor * 1000.0f;
            if (rise > steepestRise)
            {
                steepestRise = rise;
                steepest = b;
            }
        }
        if (! steepest)
            return std::nullopt;
        return onsetFrom (levels.level, static_cast<juce::int64> (*steepest - 1) * levels.block,
                          framesFor (attackSearchMs, sampleRate));
    }

    struct Anchor
    {
        juce::int64 at;    // where the attack belongs in the stretched loop
        juce::int64 shift; // how much later the stretcher put it
    };

    /** Whether the shift can glide from one attack's to the next's (which lies loopFrames further
        on when the loop comes round) between the first's held sound and the second's guard.
    */
    bool glidesGently (const Anchor& from, const Anchor& to, juce::int64 loopFrames, double sampleRate)
    {
        const auto apart = to.at + loopFrames - from.at;
        const auto glide = apart - framesFor (guardMs, sampleRate) - framesFor (holdMs, sampleRate);
        if (apart < framesFor (fewestMsBetweenAttacks, sampleRate) || glide < 1)
            return false;
        return static_cast<double> (std::llabs (to.shift - from.shift)) <= steepestGlide * static_cast<double> (glide);
    }

    /** The circular signal y between its frames, by four-point cubic (Catmull-Rom) interpolation. */
    float readBetween (const float* y, int frames, double position)
    {
        const auto whole = static_cast<juce::int64> (std::floor (position));
        const auto t = static_cast<float> (position - static_cast<double> (whole));
        const auto p0 = y[wrapIndex (whole - 1, frames)];
        const auto p1 = y[wrapIndex (whole, frames)];
        const auto p2 = y[wrapIndex (whole + 1, frames)];
        const auto p3 = y[wrapIndex (whole + 2, frames)];
        return p1 +
               0.5f * t * (p2 - p0 + t * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 + t * (3.0f * (p1 - p2) + p3 - p0)));
    }
} // namespace

juce::AudioBuffer<float> alignTransients (const juce::AudioBuffer<float>& original, int originalFrames,
                                          const juce::AudioBuffer<float>& stretched, double sampleRate)
{
    const auto frames = stretched.getNumSamples();
    const auto channels = stretched.getNumChannels();
    juce::AudioBuffer<float> aligned (stretched);
    if (originalFrames < 1 || frames < 1 || channels != original.getNumChannels())
        return aligned;

    const auto ratio = static_cast<double> (frames) / static_cast<double> (originalFrames);
    const auto before = levelsOf (original, originalFrames, sampleRate);
    const auto after = levelsOf (stretched, frames, sampleRate);
    const auto largestShift = framesFor (largestShiftMs, sampleRate);

    std::vector<Anchor> anchors;
    for (const auto onset : attacksOf (before, sampleRate))
    {
        const auto at = static_cast<juce::int64> (std::llround (static_cast<double> (onset) * ratio));
        const auto found = findAttackNear (after, at, sampleRate);
        if (! found || std::llabs (*found - at) > largestShift)
            continue;
        const Anchor anchor {at, *found - at};
        if (anchors.empty() || glidesGently (anchors.back(), anchor, 0, sampleRate))
            anchors.push_back (anchor);
    }
    // The loop is a circle: the last attack must glide gently into the first coming round again.
    while (anchors.size() > 1 && ! glidesGently (anchors.back(), anchors.front(), frames, sampleRate))
        anchors.pop_back();
    if (anchors.empty())
        return aligned;

    // Around each attack the stretched loop is read shifted by that attack's misplacement, so
    // the attack keeps its shape; between attacks the shift glides from one to the next, as a
    // DAW's warp markers do, which bends the pitch there by a few cents at most.
    const auto count = anchors.size();
    const auto guard = framesFor (guardMs, sampleRate);
    const auto hold = framesFor (holdMs, sampleRate);
    for (int channel = 0; channel < channels; ++channel)
    {
        const auto* y = stretched.getReadPointer (channel);
        auto* out = aligned.getWritePointer (channel);
        for (size_t k = 0; k < count; ++k)
        {
            const auto& anchor = anchors[k];
            const auto& next = anchors[(k + 1) % count];
            const auto nextAt = k + 1 < count ? next.at : next.at + frames;
            const auto glideStart = anchor.at + hold;
            const auto glideFrames = static_cast<double> (nextAt - guard - glideStart);
            for (auto n = anchor.at - guard; n < nextAt - guard; ++n)
            {
                if (n < glideStart)
                {
                    out[wrapIndex (n, frames)] = y[wrapIndex (n + anchor.shift, frames)];
                    continue;
                }
                const auto along = static_cast<double> (n - glideStart) / glideFrames;
                const auto shift =
                    static_cast<double> (anchor.shift) + along * static_cast<double> (next.shift - anchor.shift);
                out[wrapIndex (n, frames)] = readBetween (y, frames, static_cast<double> (n) + shift);
            }
        }
    }
    return aligned;
}

} // namespace alc
