#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A host play head whose position the test sets before each block. */
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    void setTempo (double bpm) { info().setBpm (bpm); }
    void setPlaying (bool isPlaying) { info().setIsPlaying (isPlaying); }
    void setPpq (double ppq) { info().setPpqPosition (ppq); }
    void setTimeInSamples (juce::int64 samples) { info().setTimeInSamples (samples); }

    /** A stopped transport at ppq. */
    void stop (double ppq = 0.0, double bpm = 120.0)
    {
        position = PositionInfo {};
        setPlaying (false);
        setPpq (ppq);
        setTempo (bpm);
    }

    /** A playing transport at ppq; a negative time in samples leaves it out. */
    void play (double ppq, double bpm = 120.0, juce::int64 timeInSamples = -1)
    {
        position = PositionInfo {};
        setPlaying (true);
        setPpq (ppq);
        setTempo (bpm);
        if (timeInSamples >= 0)
            setTimeInSamples (timeInSamples);
    }

    /** A host that gives no position at all. */
    void noPosition() { position = {}; }

    juce::Optional<PositionInfo> position;

private:
    PositionInfo& info()
    {
        if (! position.hasValue())
            position = PositionInfo {};
        return *position;
    }
};
