#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A host play head whose position the test sets before each block. */
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        return position;
    }

    void setTempo (double bpm) { position.setBpm (bpm); }
    void setPlaying (bool isPlaying) { position.setIsPlaying (isPlaying); }
    void setPpq (double ppq) { position.setPpqPosition (ppq); }
    void setTimeInSamples (juce::int64 samples) { position.setTimeInSamples (samples); }

    PositionInfo position;
    bool hasPosition = true;
};
