#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

class LumbraProcessor;

/** The plug-in window: an embedded browser showing the library page, made once the editor
    sits in a native window, and polled every 50 ms for playback and tempo events.
*/
class LumbraEditor : public juce::AudioProcessorEditor,
                     public juce::DragAndDropContainer,
                     public juce::FileDragAndDropTarget,
                     private juce::Timer
{
public:
    explicit LumbraEditor (LumbraProcessor& processorToUse);
    ~LumbraEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    static constexpr juce::uint32 backgroundColour = 0xff151517;

private:
    void timerCallback() override;

    LumbraProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumbraEditor)
};
