#pragma once

#include "content/LocalContentProvider.h"
#include "engine/PreviewEngine.h"
#include "plugin/HostInputWatch.h"
#include "plugin/PreviewController.h"
#include "support/UserSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <mutex>

/** The plug-in instance: its one parameter and per-project state, the host tempo it follows,
    and the engine, controller, content provider and settings it owns. Its output is the
    preview alone; host input is discarded.
*/
class LumbraProcessor : public juce::AudioProcessor, public juce::AudioProcessorValueTreeState::Listener
{
public:
    LumbraProcessor();
    ~LumbraProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    juce::AudioProcessorValueTreeState& getParameters() noexcept { return parameters; }
    alc::PreviewEngine& getEngine() noexcept { return engine; }
    alc::PreviewController& getPreviewController() noexcept { return previewController; }
    UserSettings& getUserSettings() noexcept { return userSettings; }

    /** The current provider. A restored state may replace it: fetch it at each use. For the
        thread that replaces it (the message thread); other threads share it.
    */
    alc::ContentProvider& getContentProvider() noexcept { return *shareContentProvider(); }

    /** The current provider, kept alive for as long as the caller holds it. Any thread. */
    std::shared_ptr<alc::ContentProvider> shareContentProvider() const;

    /** The system information served as "api/system-info.json", built afresh, with the
        library folder ("libraryPath", as the page shows paths) and whether it can be read
        ("libraryFolder": "found", "missing", "notAFolder" or "unreadable").
    */
    juce::var getSystemInfo() const;

    /** Makes the folder this project's library, kept in its state as "libraryPath": a new
        provider, which indexes the folder on first use (or shares the index of another instance
        on it). Tells the host the state changed. The old folder's indexer goes on for the other
        instances on it, or stops; it is never waited for here.
    */
    void setLibraryFolder (const std::string& path);

    /** True once after the host fed this track sound, which the previews replace; the editor
        that takes it tells the producer.
    */
    bool consumeInputReplacedNotice() noexcept { return inputReplacedNotice.exchange (false); }

    /** The last host tempo, rounded; written by the audio thread only. */
    int getCurrentHostBpm() const noexcept { return currentHostBpm.load (std::memory_order_relaxed); }

    /** The tempo the last block followed, exact (the picked preview tempo while the host gives
        none): what a bounce of the loop as it sounds now is made at. Written by the audio thread only.
    */
    double getCurrentHostTempo() const noexcept { return currentHostTempo.load (std::memory_order_relaxed); }

    /** Whether the last block's play head carried a tempo; true until a block says otherwise. */
    bool hostGivesTempo() const noexcept { return hostReportsTempo.load (std::memory_order_relaxed); }

    /** "Lumbra/Library" in the user's music folder. */
    static juce::File defaultLibraryFolder();

private:
    static BusesProperties stereoInAndOut();

    juce::AudioProcessorValueTreeState parameters;
    alc::PreviewEngine engine;
    alc::PreviewController previewController;
    void replaceContentProvider (const std::string& path);

    mutable std::mutex contentProviderLock;
    std::shared_ptr<alc::LocalContentProvider> contentProvider;
    UserSettings userSettings;
    juce::String sessionId;
    double lastHostBpm = 120.0;
    std::atomic<int> currentHostBpm {120};
    std::atomic<double> currentHostTempo {120.0};
    std::atomic<bool> hostReportsTempo {true};
    alc::HostInputWatch hostInputWatch;
    std::atomic<bool> inputReplacedNotice {false};

    // Lets work that may outlive an editor, such as a drag's completion, find out whether
    // the processor still exists.
    JUCE_DECLARE_WEAK_REFERENCEABLE (LumbraProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumbraProcessor)
};
