#pragma once

#include "content/ResourceRouter.h"
#include "plugin/DragAudioMaker.h"
#include "support/FavouritesStore.h"
#include "webview/WebBrowserComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <mutex>
#include <optional>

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

    /** Lays the native text field over the page's own field, with its text. */
    void showNativeTextInput (int x, int y, int width, int height, const juce::String& value);

    /** Posts a key, as a Windows virtual-key code, to the host's window. */
    void forwardKeyToHost (int virtualKey, bool isDown);

    static constexpr juce::uint32 backgroundColour = 0xff151517;

    /** Asks the producer for a folder, starting in startIn, and calls chosen on the message
        thread with the folder, or nothing when they cancel. It must not block.
    */
    using FolderChooser =
        std::function<void (const juce::File& startIn, std::function<void (std::optional<juce::File>)> chosen)>;

    /** Replaces the native folder dialog, so tests can answer "chooseLibraryFolder" themselves. */
    void setFolderChooser (FolderChooser chooserToUse) { folderChooser = std::move (chooserToUse); }

private:
    void timerCallback() override;
    void createWebView();
    void pollProcessorState();
    void emit (const juce::Identifier& eventId, const juce::var& payload);
    void sendLibraryStatus();

    void startDrag (const juce::var& payload);
    void setPitchKeeping (const juce::var& payload);
    void startNativeDrag (const std::string& pathBytes, int triesLeft);
    void prepareDragAudio (const juce::var& payload, web::WebBrowserComponent::NativeFunctionCompletion complete);
    void answerDragAudio (const alc::DragAudioResult& result,
                          const web::WebBrowserComponent::NativeFunctionCompletion& complete);
    juce::String describeFocus() const;
    void playElement (const juce::var& payload);
    void prefetchElements (const juce::var& payload);
    void setVolume (const juce::var& payload);
    void textInputFocused (const juce::var& payload);
    void setFavourite (const juce::var& payload);
    void chooseLibraryFolder (web::WebBrowserComponent::NativeFunctionCompletion complete);
    void showFolderDialog (const juce::File& startIn, std::function<void (std::optional<juce::File>)> chosen);

    std::unique_ptr<web::WebBrowserComponent> webView;
    LumbraProcessor& processor;
    // Set when the editor closes, so a request waiting for the first index stops waiting.
    std::atomic<bool> closing {false};
    // The page's requests read the settings on other threads while a page event may change them.
    std::mutex userSettingsLock;
    ResourceRouter router;
    // Per user, not per instance: every editor in the process shares one list and one writer.
    juce::SharedResourcePointer<alc::FavouritesStore> favourites;
    std::unique_ptr<juce::TextEditor> nativeTextInput;
    FolderChooser folderChooser;
    // Kept while its dialog is open: an asynchronous chooser lives as long as its dialog.
    std::unique_ptr<juce::FileChooser> folderDialog;
    bool webViewCreated = false;
    bool dragUnfinished = false; // a drag started here whose completion has not come yet
    // The files prepared for this page's drags, the only ones besides the library's it may drag.
    std::vector<std::string> preparedDragAudio;
    // Last of the members, so it goes first: its answers reach the editor only while it exists.
    std::unique_ptr<alc::DragAudioMaker> dragAudioMaker;
    std::optional<alc::LibraryStatus> lastLibraryStatus;
    juce::uint32 lastLibraryStatusMs = 0;
    static constexpr juce::uint32 libraryProgressIntervalMs = 250;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumbraEditor)
};
