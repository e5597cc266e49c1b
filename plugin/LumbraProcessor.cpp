#include "plugin/LumbraProcessor.h"

#include "content/LibraryFolderState.h"
#include "editor/LumbraEditor.h"
#include "engine/RenderTempos.h"
#include "engine/Volume.h"
#include "platform/HostProcess.h"
#include "platform/UserFolders.h"
#include "plugin/LetGoIndexersAtShutdown.h"
#include "plugin/PluginIdentity.h"
#include "plugin/ProjectState.h"
#include "support/DiagnosticLog.h"
#include "support/PathText.h"

#include <utility>

namespace
{
const juce::String volumeParameterId {"volume"};

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID {volumeParameterId, 1}, "Volume",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f, 0.01f, 1.0f),
                                                             alc::defaultVolume));
    return layout;
}

std::string toUtf8 (const juce::String& text)
{
    return text.toStdString();
}
} // namespace

juce::AudioProcessor::BusesProperties LumbraProcessor::stereoInAndOut()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

LumbraProcessor::LumbraProcessor()
    : juce::AudioProcessor (stereoInAndOut()),
      parameters (*this, nullptr, "LumbraState", createParameterLayout()),
      previewController (engine)
{
    parameters.addParameterListener (volumeParameterId, this);
    engine.setVolume (*parameters.getRawParameterValue (volumeParameterId));
    sessionId = juce::Uuid().toString();
    alc::LetGoIndexersAtShutdown::getInstance();
    contentProvider = std::make_shared<alc::LocalContentProvider> (toUtf8 (defaultLibraryFolder().getFullPathName()));
}

LumbraProcessor::~LumbraProcessor()
{
    parameters.removeParameterListener (volumeParameterId, this);
}

std::shared_ptr<alc::ContentProvider> LumbraProcessor::shareContentProvider() const
{
    const std::lock_guard<std::mutex> guard (contentProviderLock);
    return contentProvider;
}

void LumbraProcessor::replaceContentProvider (const std::string& path)
{
    auto next = std::make_shared<alc::LocalContentProvider> (path);

    std::shared_ptr<alc::LocalContentProvider> old;
    {
        const std::lock_guard<std::mutex> guard (contentProviderLock);
        old = std::exchange (contentProvider, std::move (next));
    }
    // The old provider goes here, or with the last request still using it. Its indexer goes on
    // for the other instances on that folder, or is stopped and destroyed away from this thread.
}

juce::File LumbraProcessor::defaultLibraryFolder()
{
    return alc::platform::userMusicFolder().getChildFile ("Lumbra").getChildFile ("Library");
}

const juce::String LumbraProcessor::getName() const
{
    return alc::identity::pluginName;
}

void LumbraProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    engine.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    hostInputWatch.prepare (sampleRate);
    engine.setVolume (*parameters.getRawParameterValue (volumeParameterId));
}

void LumbraProcessor::releaseResources()
{
    engine.requestStop();
}

void LumbraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    auto* playHead = getPlayHead();
    bool hostTempo = false;
    if (playHead != nullptr)
        if (const auto position = playHead->getPosition())
            if (const auto bpm = position->getBpm())
            {
                lastHostBpm = *bpm;
                hostTempo = true;
            }

    // Without a host tempo (the Standalone) the producer's pick stands in for it; a host tempo
    // always wins and ends the pick.
    hostReportsTempo.store (hostTempo, std::memory_order_relaxed);
    if (hostTempo)
        previewController.forgetPreviewTempoPick();
    else if (const auto picked = previewController.getPreviewTempoPick(); picked != 0)
        lastHostBpm = picked;

    // The host's input is replaced, by design; the producer is told once if it was sound. The
    // Standalone has no track to move to: its input is the computer's microphone.
    if (wrapperType != wrapperType_Standalone && hostInputWatch.observe (buffer, getTotalNumInputChannels()))
        inputReplacedNotice.store (true);

    buffer.clear();
    engine.process (buffer, playHead, lastHostBpm);
    previewController.notifyHostTempo (lastHostBpm);
    currentHostTempo.store (lastHostBpm, std::memory_order_relaxed);

    const auto rounded = alc::roundTempo (lastHostBpm);
    if (rounded == currentHostBpm.load (std::memory_order_relaxed))
        return;

    currentHostBpm.store (rounded, std::memory_order_relaxed);

    // A preview that keeps its pitch plays at any tempo: it goes on in time while the editor
    // has it stretched again for the new one.
    if (previewController.keepsPitch())
    {
        previewController.notifyBpmChanged (rounded);
        return;
    }

    if (engine.isPlaying())
        engine.requestStop();

    if (alc::isSupportedRenderTempo (rounded))
        previewController.notifyBpmChanged (rounded);
    else
        previewController.notifyBpmMismatch();
}

double LumbraProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool LumbraProcessor::acceptsMidi() const
{
    return false;
}
bool LumbraProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorEditor* LumbraProcessor::createEditor()
{
    return new LumbraEditor (*this);
}
bool LumbraProcessor::hasEditor() const
{
    return true;
}

int LumbraProcessor::getNumPrograms()
{
    return 1;
}
int LumbraProcessor::getCurrentProgram()
{
    return 0;
}
void LumbraProcessor::setCurrentProgram (int) {}

// VST3 validators reject a program without a name, so the one program is called "Default".
const juce::String LumbraProcessor::getProgramName (int)
{
    return "Default";
}
void LumbraProcessor::changeProgramName (int, const juce::String&) {}

void LumbraProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    // The path's text, so a folder whose name is not UTF-8 comes back byte for byte.
    state.setProperty ("libraryPath",
                       juce::String::fromUTF8 (alc::pathText (shareContentProvider()->getLibraryPath()).c_str()),
                       nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void LumbraProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The blob comes from a project file and may hold anything: only the volume and the folder
    // it names, read and checked, reach the parameters and the provider.
    const auto reading = alc::readProjectState (data, sizeInBytes > 0 ? static_cast<std::size_t> (sizeInBytes) : 0);
    for (const auto& problem : reading.problems)
        alc::DiagnosticLog::getInstance().log ("[SYSTEM] Project state: " + juce::String::fromUTF8 (problem.c_str()));

    if (! reading.state.has_value())
        return;

    if (auto* volume = parameters.getParameter (volumeParameterId))
        volume->setValueNotifyingHost (volume->convertTo0to1 (reading.state->volume));
    engine.setVolume (*parameters.getRawParameterValue (volumeParameterId));

    const auto& path = reading.state->libraryPath;
    if (! path.empty() && path != shareContentProvider()->getLibraryPath())
        replaceContentProvider (path);
}

void LumbraProcessor::setLibraryFolder (const std::string& path)
{
    if (path.empty() || path == shareContentProvider()->getLibraryPath())
        return;

    replaceContentProvider (path);
    updateHostDisplay (ChangeDetails {}.withNonParameterStateChanged (true));
}

void LumbraProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == volumeParameterId)
        engine.setVolume (newValue);
}

juce::var LumbraProcessor::getSystemInfo() const
{
    auto info = std::make_unique<juce::DynamicObject>();
    info->setProperty ("abletonVersion", alc::platform::hostApplicationVersion());
    info->setProperty ("os", juce::SystemStats::getOperatingSystemName());
    info->setProperty ("cpu", "x86_64");
    info->setProperty ("pluginVersion", alc::identity::versionString);
    info->setProperty ("sessionId", sessionId);
    info->setProperty ("hostPid", alc::platform::hostProcessId());
    const auto libraryPath = shareContentProvider()->getLibraryPath();
    info->setProperty ("libraryPath", juce::String::fromUTF8 (alc::pathText (libraryPath).c_str()));
    info->setProperty ("libraryFolder", alc::toText (alc::libraryFolderState (libraryPath)));
    return juce::var (info.release());
}
