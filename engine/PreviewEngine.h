#pragma once

#include "library/RenderMap.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

namespace alc
{

/** Loads an element's render as a seamless 32-beat loop and plays it into the processor's
    output, free-running or locked to the host transport.
*/
class PreviewEngine
{
public:
    PreviewEngine();
    ~PreviewEngine();

    void prepare (double sampleRate, int samplesPerBlock);
    void setVolume (float volume);
    void requestStop();
    void process (juce::AudioBuffer<float>& buffer, juce::AudioPlayHead* playHead, double bpm);

    /** Chooses the render for bpm, loads it and starts it. Runs on the loading thread. */
    void loadRenders (const RenderMap& renders, double bpm);

    std::vector<float> getWaveformPeaks() const;

    bool isPlaying() const noexcept { return playing.load(); }
    double getProgress() const noexcept { return progress.load(); }
    bool consumePlaybackStopped() noexcept { return stoppedNotice.exchange (false); }

private:
    std::atomic<bool> playing { false };
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> stoppedNotice { false };
    std::atomic<double> progress { 0.0 };
};

} // namespace alc
