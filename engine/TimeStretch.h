#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <optional>

namespace alc
{

/** What a loop is stretched into: its new length and how far its pitch moves. */
struct StretchPlan
{
    /** The stretched loop's length in frames. */
    juce::int64 outputFrames = 0;
    /** The factor on every frequency, as heard when the output plays at the input's rate. */
    double pitchScale = 1.0;
};

/** The widest change of length a stretch accepts either way: beyond it the sound falls apart,
    and no render tempo is that far from a tempo a producer works at.
*/
constexpr double maxStretchFactor = 4.0;

/** Whether this build can stretch at all: a build without Rubber Band (Windows) cannot, and
    with Key lock its preview keeps playing the loop sped up or slowed down with the tempo.
*/
bool canStretch() noexcept;

/** Stretches one cycle of a seamless loop, frames [0, loopFrames) of loop at sampleRate, into
    exactly plan.outputFrames frames, moving its pitch by plan.pitchScale, with Rubber Band's
    R3 ("finer") engine at one steady ratio, moved by where that engine really puts transients,
    with every clear attack then put back where the ratio places it (alignTransients), so beats
    stay on the stretched grid. The stretcher hears the loop's end before
    its start and its start after its end, so the result joins itself as the loop did.

    Nothing comes back when the plan is outside maxStretchFactor or pitchScale, when memory runs
    out, or when stop is raised; it is checked between chunks of work. A build without Rubber
    Band (Windows) never returns anything.
*/
std::optional<juce::AudioBuffer<float>> stretchLoop (const juce::AudioBuffer<float>& loop, juce::int64 loopFrames,
                                                     double sampleRate, const StretchPlan& plan,
                                                     const std::atomic<bool>* stop);

} // namespace alc
