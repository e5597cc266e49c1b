#include "engine/LagrangeResampler.h"

#include <array>
#include <vector>

namespace alc
{

namespace
{
    constexpr int taps = 5;
    constexpr int framesPerBatch = 64;

    /** 1 / d as a float for the node distances d = j − k from −4 to 4, the divisors of the
        Lagrange basis polynomials (the entry for 0 is never used).
    */
    constexpr float inverseDistances[] = {1.0f / -4.0f, 1.0f / -3.0f, 1.0f / -2.0f, 1.0f / -1.0f, 0.0f,
                                          1.0f / 1.0f,  1.0f / 2.0f,  1.0f / 3.0f,  1.0f / 4.0f};

    /** The four factors of basis polynomial k at offset, in the order they are applied:
        ((j − 2) − offset) / (j − k) for the nodes j ≠ k, ascending.
    */
    struct Weights
    {
        float factor[taps][taps - 1][framesPerBatch];
    };

    inline void computeWeights (Weights& weights, const float* offsets, int count) noexcept
    {
        for (int k = 0; k < taps; ++k)
        {
            int slot = 0;
            for (int j = 0; j < taps; ++j)
            {
                if (j == k)
                    continue;

                const auto node = (float) (j - 2);
                const auto inverse = inverseDistances[j - k + taps - 1];
                for (int f = 0; f < count; ++f)
                    weights.factor[k][slot][f] = (node - offsets[f]) * inverse;
                ++slot;
            }
        }
    }
} // namespace

LagrangeResampler::LagrangeResampler (double speedRatio) noexcept
    : ratio (speedRatio)
{
}

void LagrangeResampler::process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                                 int numFrames) noexcept
{
    const auto numInput = input.getNumSamples();
    const auto numOutput = static_cast<int> (
        std::min<juce::int64> (output.getNumSamples(), static_cast<juce::int64> (written) + std::max (numFrames, 0)));
    const auto numChannels = std::min (input.getNumChannels(), output.getNumChannels());

    // The history is the input preceded by five zeros and followed by silence: after c samples
    // have been pushed, the five most recent are padded[c .. c + 4], the oldest first.
    auto sample = [numInput] (const float* samples, juce::int64 padded) noexcept
    {
        const auto n = padded - taps;
        return n >= 0 && n < numInput ? samples[n] : 0.0f;
    };

    Weights weights;
    std::array<juce::int64, framesPerBatch> pushed {};
    std::array<float, framesPerBatch> offsets {};

    for (int start = written; start < numOutput; start += framesPerBatch)
    {
        const auto frames = std::min (framesPerBatch, numOutput - start);

        for (int f = 0; f < frames; ++f)
        {
            while (position >= 1.0)
            {
                ++count;
                position -= 1.0;
            }

            pushed[(size_t) f] = count;
            offsets[(size_t) f] = (float) position;
            position += ratio;
        }

        computeWeights (weights, offsets.data(), frames);

        const auto inside = pushed[0] >= taps && pushed[(size_t) frames - 1] + taps - 1 < (juce::int64) numInput + taps;

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto* in = input.getReadPointer (channel);
            auto* out = output.getWritePointer (channel) + start;

            float history[taps][framesPerBatch];
            if (inside)
            {
                for (int f = 0; f < frames; ++f)
                {
                    const auto* oldest = in + pushed[(size_t) f] - taps;
                    for (int k = 0; k < taps; ++k)
                        history[k][f] = oldest[k];
                }
            }
            else
            {
                for (int f = 0; f < frames; ++f)
                    for (int k = 0; k < taps; ++k)
                        history[k][f] = sample (in, pushed[(size_t) f] + k);
            }

            // One pass per frame keeps every product in registers; the order of the float
            // operations is the interpolator's own: each input times its four factors in
            // turn, then the five terms summed from the oldest.
            const auto& w = weights.factor;
            for (int f = 0; f < frames; ++f)
            {
                const auto t0 = history[0][f] * w[0][0][f] * w[0][1][f] * w[0][2][f] * w[0][3][f];
                const auto t1 = history[1][f] * w[1][0][f] * w[1][1][f] * w[1][2][f] * w[1][3][f];
                const auto t2 = history[2][f] * w[2][0][f] * w[2][1][f] * w[2][2][f] * w[2][3][f];
                const auto t3 = history[3][f] * w[3][0][f] * w[3][1][f] * w[3][2][f] * w[3][3][f];
                const auto t4 = history[4][f] * w[4][0][f] * w[4][1][f] * w[4][2][f] * w[4][3][f];
                out[f] = 0.0f + t0 + t1 + t2 + t3 + t4;
            }
        }
    }

    written = std::max (written, numOutput);
}

void resampleLagrange (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, double ratio)
{
    LagrangeResampler resampler (ratio);
    resampler.process (input, output, output.getNumSamples());
}

} // namespace alc
