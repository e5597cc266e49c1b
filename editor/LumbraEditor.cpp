#include "editor/LumbraEditor.h"

#include "plugin/LumbraProcessor.h"
#include "support/DiagnosticLog.h"

LumbraEditor::LumbraEditor (LumbraProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse), processor (processorToUse)
{
    setSize (410, 700);
    setResizeLimits (410, 400, 410, 1200);
    alc::DiagnosticLog::getInstance().startTimer (100);
    startTimer (50);
}

LumbraEditor::~LumbraEditor()
{
    stopTimer();
    auto& log = alc::DiagnosticLog::getInstance();
    log.stopTimer();
    log.flushPending();
    processor.getPreviewController().cancelJobs (2000);
}

void LumbraEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void LumbraEditor::resized() {}

bool LumbraEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& name : files)
        if (name.endsWithIgnoreCase (".wav") || name.endsWithIgnoreCase (".aif"))
            return true;
    return false;
}

void LumbraEditor::filesDropped (const juce::StringArray&, int, int) {}

void LumbraEditor::timerCallback() {}
