#include "engine/TimeStretch.h"

namespace alc
{

bool canStretch() noexcept
{
    return false;
}

// Builds without Rubber Band: every stretch fails, and loop preparation logs it as such.
std::optional<juce::AudioBuffer<float>> stretchLoop (const juce::AudioBuffer<float>&, juce::int64, double,
                                                     const StretchPlan&, const std::atomic<bool>*)
{
    return std::nullopt;
}

} // namespace alc
