/*
 * Shows the plug-in's web page and carries traffic between it and the processor. Events and
 * function calls from the page arrive through the listeners registered in createWebView and go on
 * to the preview controller, settings, favourites, library or drag code. In the other direction a
 * timer polls the processor and emits events to the page. The page's resource requests take a
 * separate path, through the router on browser threads. Work that finishes later holds a
 * SafePointer to the editor, because the editor may be closed before the answer comes.
 */
#include "editor/LumbraEditor.h"

#include "editor/BrowsingPayloads.h"
#include "editor/FontOptions.h"
#include "editor/PagePayloads.h"
#include "editor/PreviewRequests.h"
#include "platform/BrowserEnvironment.h"
#include "platform/ExternalUrl.h"
#include "platform/KeyForwarding.h"
#include "platform/NativeDrag.h"
#include "platform/RegularFile.h"
#include "plugin/LumbraProcessor.h"
#include "support/DiagnosticLog.h"

#include <utility>

namespace
{
// A drag refused because the last drop was never answered is tried again this often, a few
// times, while JUCE hears that the last drag ended.
constexpr int triesAfterAnUnansweredDrop = 10;
// Ten retries of 20 ms each: the waits add up to about 200 ms before the drag is given up.
constexpr int retryAfterAnUnansweredDropMs = 20;

void log (const juce::String& message)
{
    alc::DiagnosticLog::getInstance().log (message);
}

const char* yesNo (bool value)
{
    return value ? "Y" : "N";
}
} // namespace

LumbraEditor::LumbraEditor (LumbraProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse),
      processor (processorToUse),
      // Each callback runs on the browser's request threads, never on the message thread.
      router (
          [this]
          {
              // The first index may still be on its way: the request waits for it, unless the
              // editor closes first.
              const auto library = processor.shareContentProvider()->getLibrary (&closing);
              // A null library becomes empty text, so the router always gets a string to work
              // with.
              return library != nullptr ? library->json() : std::string();
          },
          [this] { return processor.getPreviewController().getWaveformPeaks(); },
          [this]
          {
              const std::lock_guard<std::mutex> guard (userSettingsLock);
              return processor.getUserSettings().toVar();
          },
          [this] { return processor.getCurrentHostBpm(); }, [this] { return processor.getSystemInfo(); },
          [this] { return processor.shareContentProvider(); },
          [this]
          {
              // The raw parameter value is an atomic float, so a request thread can load it
              // without a lock. It is in the parameter's own range, not normalised to 0 to 1.
              return ResourceRouter::PreviewState {processor.getParameters().getRawParameterValue ("volume")->load(),
                                                   processor.hostGivesTempo()};
          })
{
    // The maker is given a function rather than a folder, so the cache folder is looked up when
    // the maker asks for it and not while the editor opens.
    dragAudioMaker =
        std::make_unique<alc::DragAudioMaker> ([] { return alc::platform::privateCacheFolder ("drag-audio"); });
    // The library is read as the editor opens rather than when its page first asks: the browser
    // takes a second or more to start, and the kept index (or the first scan) is ready meanwhile.
    processor.shareContentProvider()->startIndexing();
    setSize (410, 700);
    // The minimum and maximum width are both 410, so only the height can change, between 400 and
    // 1200.
    setResizeLimits (410, 400, 410, 1200);
    alc::DiagnosticLog::getInstance().startTimer (100);
    // One timer serves two phases: until the browser exists each tick looks for a native window,
    // and afterwards each tick polls the processor, about 20 times a second.
    startTimer (50);
}

LumbraEditor::~LumbraEditor()
{
    // The browser waits for the requests it is answering, which use the router: it goes first,
    // and a request still waiting for the library lets go.
    closing = true;
    // The pointer is cleared before the browser is deleted, so emit and resized, if called during
    // the teardown, find null and do nothing.
    webView.reset();
    stopTimer();
    nativeTextInput.reset();
    auto& diagnostics = alc::DiagnosticLog::getInstance();
    diagnostics.stopTimer();
    diagnostics.flushPending();
    processor.getPreviewController().cancelJobs (2000);
}

void LumbraEditor::paint (juce::Graphics& g)
{
    // Seen until the browser covers the editor. createWebView gives the browser the same
    // background colour, so the two match while the page loads.
    g.fillAll (juce::Colour (backgroundColour));
}

void LumbraEditor::resized()
{
    // The constructor's setSize calls this before there is a browser. createWebView therefore sets
    // the first bounds itself, and this keeps them current afterwards.
    if (webView != nullptr)
        webView->setBounds (getLocalBounds());
}

// One matching name is enough, whatever else is in the drag. Case is ignored, so LOOP.WAV counts,
// but loop.aiff does not, as it ends in neither suffix. A drop accepted here goes to filesDropped,
// which does nothing with it.
bool LumbraEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& name : files)
        if (name.endsWithIgnoreCase (".wav") || name.endsWithIgnoreCase (".aif"))
            return true;
    return false;
}

void LumbraEditor::filesDropped (const juce::StringArray&, int, int) {}

void LumbraEditor::timerCallback()
{
    if (webViewCreated)
    {
        pollProcessorState();
        return;
    }

    // The browser is made on the first tick that finds a native window, since the editor has none
    // while it is being constructed. The flag then keeps later ticks from making a second one.
    if (getPeer() != nullptr)
    {
        createWebView();
        webViewCreated = true;
        startTimer (50);
    }
}

void LumbraEditor::createWebView()
{
    using Browser = web::WebBrowserComponent;

    log ("[WEBVIEW] createWebView START");
    // Must come before the browser is constructed below: a child process inherits the environment
    // as it stands when it is started, so later changes would not reach it.
    alc::platform::applyBrowserProcessEnvironment();
    log ("[WEBVIEW] env vars set");

    // Several listeners below capture this reference, so the controller has to outlive the
    // browser. It belongs to the processor, which outlives its editor.
    auto& controller = processor.getPreviewController();

    // Event listeners take a payload and answer nothing. Native functions also get a completion,
    // and the page's call stays pending until it is run, so each path through such a function
    // should reach it while the page still exists. Callbacks that capture this rely on the
    // destructor deleting the browser before the editor's other members go.
    const auto options =
        Browser::Options {}
            .withBackend (Browser::Backend::webview2)
            .withWinWebView2Options (Browser::WinWebView2 {}
                                         .withUserDataFolder (alc::platform::browserDataFolder())
                                         .withBackgroundColour (juce::Colour (backgroundColour))
                                         .withStatusBarDisabled())
            .withKeepPageLoadedWhenBrowserIsHidden()
            .withNativeIntegrationEnabled()
            .withEventListener ("startDrag", [this] (const juce::var& payload) { startDrag (payload); })
            .withEventListener ("playElement", [this] (const juce::var& payload) { playElement (payload); })
            .withEventListener ("prefetchElements", [this] (const juce::var& payload) { prefetchElements (payload); })
            .withEventListener ("stopPlayback", [&controller] (const juce::var&) { controller.stop(); })
            .withEventListener ("setVolume", [this] (const juce::var& payload) { setVolume (payload); })
            .withEventListener ("setPreviewTempo",
                                [&controller] (const juce::var& payload)
                                {
                                    // Tests whether there is a value, not whether it is non-zero:
                                    // a bpm of 0 is still handed to the controller.
                                    if (const auto bpm = alc::page::previewTempoFromPayload (payload))
                                        controller.pickPreviewTempo (*bpm);
                                })
            .withNativeFunction ("getFavourites",
                                 [this] (const juce::Array<juce::var>&, Browser::NativeFunctionCompletion complete)
                                 { complete (favourites->toVar()); })
            .withEventListener ("setFavourite", [this] (const juce::var& payload) { setFavourite (payload); })
            .withNativeFunction ("chooseLibraryFolder",
                                 [this] (const juce::Array<juce::var>&, Browser::NativeFunctionCompletion complete)
                                 { chooseLibraryFolder (std::move (complete)); })
            .withNativeFunction ("prepareDragAudio", [this] (const juce::Array<juce::var>& arguments,
                                                             Browser::NativeFunctionCompletion complete)
                                 { prepareDragAudio (arguments[0], std::move (complete)); })
            .withNativeFunction ("getWaveformPeaks", [&controller] (const juce::Array<juce::var>&,
                                                                    Browser::NativeFunctionCompletion complete)
                                 { complete (alc::page::peaksToVar (controller.getWaveformPeaks())); })
            .withEventListener ("setPitchKeeping", [this] (const juce::var& payload) { setPitchKeeping (payload); })
            .withEventListener ("completeOnboarding",
                                [this] (const juce::var&)
                                {
                                    auto& settings = processor.getUserSettings();
                                    {
                                        // Shares its lock with the router's settings callback,
                                        // which reads on a request thread. The lock covers the
                                        // assignment and not the save, so a settings request does
                                        // not wait for the save to end.
                                        const std::lock_guard<std::mutex> guard (userSettingsLock);
                                        settings.onboardingCompleted = true;
                                    }
                                    settings.save();
                                })
            .withEventListener ("openUrl",
                                [] (const juce::var& payload)
                                {
                                    const auto url = payload.getProperty ("url", "").toString();
                                    // The page supplies this text, so it must pass the check
                                    // before the system is asked to open it. A missing property
                                    // reads as empty text and is put to the same check; a refused
                                    // one is dropped without a log line.
                                    if (alc::page::isOpenableExternalUrl (url))
                                        alc::platform::openExternalUrl (url.toStdString());
                                })
            .withEventListener ("rescanLibrary",
                                [this] (const juce::var&) { processor.shareContentProvider()->rescanLibrary(); })
            .withEventListener ("textInputFocused", [this] (const juce::var& payload) { textInputFocused (payload); })
            .withEventListener ("textInputBlurred",
                                [] (const juce::var&) { log ("[FOCUS] textInputBlurred event received"); })
            .withEventListener ("forwardKeyDown",
                                [this] (const juce::var& payload)
                                {
                                    // Zero stands for a payload without a usable key, so nothing
                                    // is forwarded for it.
                                    if (const int key = alc::page::keyFromPayload (payload); key != 0)
                                        forwardKeyToHost (key, true);
                                })
            .withEventListener ("forwardKeyUp",
                                [this] (const juce::var& payload)
                                {
                                    if (const int key = alc::page::keyFromPayload (payload); key != 0)
                                        forwardKeyToHost (key, false);
                                })
            .withResourceProvider ([this] (const juce::String& path)
                                   { return router.handleRequest (path.toStdString()); });

    webView = std::make_unique<Browser> (options);
    webView->setWantsKeyboardFocus (false);
    addAndMakeVisible (*webView);
    webView->setBounds (getLocalBounds());

    log ("[WEBVIEW] goToURL START");
    // The root address is answered by the resource provider registered above, so the page's very
    // first request already goes through the router.
    webView->goToURL (Browser::getResourceProviderRoot());
    log ("[WEBVIEW] goToURL DONE, createWebView END");
}

// Does nothing while there is no browser, and otherwise delivers only to a visible one. An event
// that is not delivered is not kept here for later.
void LumbraEditor::emit (const juce::Identifier& eventId, const juce::var& payload)
{
    if (webView != nullptr)
        webView->emitEventIfBrowserIsVisible (eventId, payload);
}

void LumbraEditor::pollProcessorState()
{
    if (webView == nullptr)
        return;

    auto& controller = processor.getPreviewController();

    // Progress is sent even before the page has finished loading, unlike everything below: a lost
    // value does no harm, as the next tick sends a newer one while the preview plays.
    if (controller.isPlaying())
        emit ("playbackProgress", alc::page::objectWith ("progress", controller.getProgress()));

    // Notices wait in the controller until a page can hear them: one raised while no editor was
    // open, or while this page was still loading, reaches the page once its scripts have run.
    if (! webView->hasPageFinishedLoading())
    {
        // A page that loads again starts without the library's status.
        lastLibraryStatus.reset();
        return;
    }

    // Consuming a notice takes it out of the controller. These calls therefore have to stay below
    // the loading check, or a notice would be used up before the page's scripts could hear it.
    if (controller.consumePlaybackStopped())
        emit ("playbackStopped", {});

    if (int bpm = 0; controller.consumeBpmChanged (bpm))
        emit ("bpmChanged", alc::page::objectWith ("bpm", bpm));

    if (controller.consumeBpmMismatch())
        emit ("bpmMismatch", {});

    if (alc::LoadOutcome failure; controller.consumePreviewFailure (failure))
        emit ("previewFailed", alc::page::previewFailedPayload (failure));

    if (processor.consumeInputReplacedNotice())
        emit ("inputReplaced", {});

    // Also below the loading check, so this poll queues no restretch until the page has loaded.
    if (controller.needsRestretch())
        controller.queueRestretch();

    double fromBpm = 0.0, toBpm = 0.0;
    int semitones = 0;
    // The call fills the three values through references, and they are used only when it returns
    // true.
    if (controller.consumeStretchStarted (fromBpm, toBpm, semitones))
        emit ("previewStretched", alc::page::previewStretchedPayload (fromBpm, toBpm, semitones));

    sendLibraryStatus();
}

void LumbraEditor::sendLibraryStatus()
{
    const auto status = processor.shareContentProvider()->getLibraryStatus();
    // With no status remembered, as after a page load, this test cannot match and the current
    // status is sent whatever it is. Otherwise an unchanged status costs one comparison per tick
    // and no event.
    if (lastLibraryStatus.has_value() && status == *lastLibraryStatus)
        return;

    // Progress alone (packs found while the state stays scanning) is sent a few times a second
    // at most; a new state or a new index at once.
    const auto now = juce::Time::getMillisecondCounter();
    // The status is known to differ by now, so when state, revision and path all match, what
    // changed is something else, such as the number of packs found.
    const auto progressOnly = lastLibraryStatus.has_value() && status.state == lastLibraryStatus->state &&
                              status.revision == lastLibraryStatus->revision &&
                              status.libraryPath == lastLibraryStatus->libraryPath;
    if (progressOnly && now - lastLibraryStatusMs < libraryProgressIntervalMs)
        return;

    // Remembered only when it is sent. A status held back above leaves the old one in place, so
    // the next tick sees the difference again and the latest count still goes out once the
    // interval has passed.
    lastLibraryStatus = status;
    lastLibraryStatusMs = now;
    emit ("libraryChanged", alc::libraryStatusToVar (status));
}

void LumbraEditor::setPitchKeeping (const juce::var& payload)
{
    const auto choice = alc::page::pitchKeepingFromPayload (payload);
    // Both settings come from one payload and are taken together or not at all, so a choice that
    // cannot be read changes neither and saves nothing.
    if (! choice.has_value())
    {
        log ("[PITCH] ignored a pitch-keeping choice that is not one");
        return;
    }

    auto& settings = processor.getUserSettings();
    settings.keepPitch = choice->keepPitch;
    settings.previewKey = choice->previewKey;
    settings.save();
    log ("[PITCH] keep pitch: " + juce::String (choice->keepPitch ? "on" : "off") +
         ", key: " + (choice->previewKey.isEmpty() ? juce::String ("own") : choice->previewKey));
}

void LumbraEditor::playElement (const juce::var& payload)
{
    // Passes on the shared pointer itself, so the provider can be kept beyond this call, whereas
    // prefetching below hands over only a reference.
    alc::page::requestPreview (processor.getPreviewController(), payload, processor.shareContentProvider(),
                               processor.getUserSettings());
}

void LumbraEditor::prefetchElements (const juce::var& payload)
{
    // The shared pointer is a temporary that lasts to the end of this statement, so the reference
    // may be used only until the call returns.
    alc::page::requestPrefetch (processor.getPreviewController(), payload, *processor.shareContentProvider());
}

void LumbraEditor::setVolume (const juce::var& payload)
{
    auto* parameter = processor.getParameters().getParameter ("volume");
    if (parameter == nullptr)
        return;

    const auto volume = alc::page::volumeFromPayload (payload);
    // The setter takes a normalised value from 0 to 1, while the payload's volume is in the
    // parameter's own range, hence the conversion.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (volume));
}

void LumbraEditor::setFavourite (const juce::var& payload)
{
    const auto change = alc::page::favouriteChangeFromPayload (payload);
    if (! change.has_value())
        return;

    // A refused change is only logged and no event tells the page. A page that needs the stored
    // state gets it by calling getFavourites.
    if (! favourites->set (change->favourite, change->isFavourite))
        log ("[FAVOURITES] refused a change for " + change->favourite.packId + " / " + change->favourite.element);
}

void LumbraEditor::chooseLibraryFolder (web::WebBrowserComponent::NativeFunctionCompletion complete)
{
    const auto current = juce::File (juce::String::fromUTF8 (processor.getContentProvider().getLibraryPath().c_str()));
    // When the current folder no longer exists, as with a drive that was removed, the dialog is
    // pointed at its parent instead.
    const auto startIn = current.isDirectory() ? current : current.getParentDirectory();

    // The answer comes back later, when the producer closes the dialog: the editor may be gone
    // by then, and with it the page that asked.
    juce::Component::SafePointer<LumbraEditor> editor (this);
    auto chosen = [editor, complete] (std::optional<juce::File> folder)
    {
        // Without the editor there is no page to answer, so the completion is left alone and the
        // chosen folder is not applied either.
        if (editor == nullptr)
            return;

        // No folder means the dialog was cancelled. The library stays as it is, but the page is
        // still answered, with chosen set to false.
        if (folder.has_value())
        {
            log ("[LIBRARY] library folder chosen: " + folder->getFullPathName());
            editor->processor.setLibraryFolder (folder->getFullPathName().toStdString());
        }

        // The page reloads the library and the folder's state after any answer.
        const auto info = editor->processor.getSystemInfo();
        auto answer = std::make_unique<juce::DynamicObject>();
        answer->setProperty ("chosen", folder.has_value());
        // The system information was read after setLibraryFolder, so these two values describe the
        // new choice rather than the folder the dialog started from.
        answer->setProperty ("libraryPath", info["libraryPath"]);
        answer->setProperty ("libraryFolder", info["libraryFolder"]);
        // The var takes over the released object and counts references to it, so it must not be
        // deleted here.
        complete (juce::var (answer.release()));
    };

    // A folderChooser, when set, takes the place of the dialog. It has to call the function it is
    // given even when nothing is chosen, passing nullopt, or the page's call stays pending.
    if (folderChooser)
        folderChooser (startIn, std::move (chosen));
    else
        showFolderDialog (startIn, std::move (chosen));
}

void LumbraEditor::showFolderDialog (const juce::File& startIn, std::function<void (std::optional<juce::File>)> chosen)
{
    // Kept in a member because launchAsync returns while the dialog is still open, and a local
    // FileChooser would be destroyed with this call.
    folderDialog = std::make_unique<juce::FileChooser> ("Choose your library folder", startIn);
    folderDialog->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                               [chosen = std::move (chosen)] (const juce::FileChooser& dialog)
                               {
                                   const auto folder = dialog.getResult();
                                   // A cancelled dialog yields an empty File, which is no
                                   // directory, so cancelling and picking something that is not a
                                   // folder both arrive as nullopt.
                                   chosen (folder.isDirectory() ? std::optional<juce::File> (folder) : std::nullopt);
                               });
}

void LumbraEditor::startDrag (const juce::var& payload)
{
    // Only clips and renders the library lists, and audio prepared for this page, may leave
    // through a drag, and only as regular files: a page cannot hand the host any other file of
    // the user.
    // The library as published now (a page that shows an element has it already); before the
    // first index, or while the indexer is still listing its files (a moment after it is
    // published; this thread never waits for that), nothing is listed, so only prepared audio
    // may leave.
    static const alc::Library noLibrary;
    // Stands in when there is no listing, so the lookup below needs no separate case. It is built
    // from noLibrary, which is why that one is declared first.
    static const alc::ListedPaths nothingListed (noLibrary);
    const auto library = processor.shareContentProvider()->getCurrentLibrary();
    // This points into the library, so the shared pointer above has to stay in scope for as long
    // as the listing is read, even if a newer library is published meanwhile.
    const auto* listed = library != nullptr ? library->listedPaths.ifBuilt() : nullptr;
    const auto item =
        alc::page::dragItemFromPayload (payload, listed != nullptr ? *listed : nothingListed, preparedDragAudio);
    log ("[DRAG] start: " + item.named);

    log ("[DRAG] pre-drag: " + describeFocus());

    // Two refusals share one message: a path that is neither listed nor prepared leaves pathBytes
    // empty, and a permitted one may have gone from the disk or not be a regular file. The stream
    // is opened just for this test and closed at once.
    if (! item.pathBytes.has_value() || alc::platform::RegularFileInputStream::open (*item.pathBytes) == nullptr)
    {
        log ("[DRAG] file not found: " + item.named);
        return;
    }

    // A press in the page may have given the pointer to the browser; the drag starts once the
    // browser has let go of it, which is at once without a real browser.
    juce::Component::SafePointer<LumbraEditor> editor (this);
    // The path is copied into the callback, which may run after this method has returned and item
    // is gone.
    webView->releasePointerForNativeDrag (
        [editor, bytes = *item.pathBytes]
        {
            if (editor != nullptr)
                editor->startNativeDrag (bytes, triesAfterAnUnansweredDrop);
        });
}

void LumbraEditor::startNativeDrag (const std::string& pathBytes, int triesLeft)
{
    log ("[DRAG] calling performExternalDragDropOfFiles");
    juce::WeakReference<LumbraProcessor> owner (&processor);
    juce::Component::SafePointer<LumbraEditor> editor (this);
    // Unfinished from here until its completion, which a system whose drag ends within the call
    // (Windows) runs before the call returns.
    const auto lastUnfinished = std::exchange (dragUnfinished, true);
    const auto started = performExternalDragDropOfFiles (juce::StringArray {alc::platform::dragItemForPath (pathBytes)},
                                                         false, webView.get(),
                                                         [owner, editor]
                                                         {
                                                             // The processor and the editor are checked
                                                             // separately, since the drag can outlast the editor:
                                                             // the preview is then still stopped, and only the
                                                             // flag is skipped.
                                                             if (auto* p = owner.get())
                                                                 p->getPreviewController().stop();
                                                             if (editor != nullptr)
                                                                 editor->dragUnfinished = false;
                                                             log ("[DRAG] completionCallback fired (preview stopped)");
                                                         });
    log ("[DRAG] performExternalDragDropOfFiles returned, post-drag: " + describeFocus());
    if (started)
        return;

    // Nothing was started, so the flag goes back to what it was before. If it was true, an earlier
    // drag never completed and may be what blocks this one; if it was false, the refusal has
    // another cause and trying again is pointless.
    dragUnfinished = lastUnfinished;

    // The last drag's drop was never answered, so JUCE still counts it as going on and refuses
    // this one: that drag is ended, and this one tried again once JUCE has heard, as long as the
    // button is still held.
    auto* peer = webView != nullptr ? webView->getPeer() : nullptr;
    // The button is read from the system at this moment, because a retry comes from a timer and
    // not from a mouse event. Once it is released there is no gesture left to start a drag from.
    if (dragUnfinished && triesLeft > 0 && peer != nullptr &&
        juce::ModifierKeys::getCurrentModifiersRealtime().isLeftButtonDown())
    {
        log ("[DRAG] the last drop was never answered: ending that drag");
        alc::platform::endUnansweredDrag (peer->getNativeHandle());
        juce::Timer::callAfterDelay (retryAfterAnUnansweredDropMs,
                                     [editor, pathBytes, triesLeft]
                                     {
                                         // Counts down from 10, so the attempt made with 0 left is
                                         // the last one and schedules no other.
                                         if (editor != nullptr)
                                             editor->startNativeDrag (pathBytes, triesLeft - 1);
                                     });
        return;
    }

    log ("[DRAG] the system refused to start the drag");
}

void LumbraEditor::prepareDragAudio (const juce::var& payload,
                                     web::WebBrowserComponent::NativeFunctionCompletion complete)
{
    // As for a drag: renders are looked up only once the published library's files are listed.
    const auto library = processor.shareContentProvider()->getCurrentLibrary();
    const auto* listed = library != nullptr ? library->listedPaths.ifBuilt() : nullptr;
    // A missing listing and a payload without a usable render map both end as an empty map, so the
    // request below is built the same way in each case.
    const auto renders = (listed != nullptr ? alc::page::renderMapFromPayload (payload, *listed) : std::nullopt)
                             .value_or (alc::RenderMap {});
    // Tempo and sample rate are read once, here, so the whole request rests on one set of values
    // even if the host changes them while the audio is being made.
    const alc::page::FollowedTempo tempo {processor.getPreviewController().getSelectionBpm(),
                                          processor.getCurrentHostTempo(), processor.getEngine().getHostSampleRate()};
    auto request = alc::page::dragAudioRequestFor (payload, renders, tempo, processor.getUserSettings());
    if (! request.has_value())
    {
        log ("[DRAG] no render to bounce (" + juce::String (static_cast<juce::int64> (renders.size())) + " listed)");
        // The page is waiting on this call, so the refusal has to be answered too and not just
        // logged.
        complete (alc::page::dragAudioAnswer ({alc::DragAudioStatus::noRender, {}}));
        return;
    }

    // The answer comes back later; the editor, and with it the page that asked, may be gone.
    juce::Component::SafePointer<LumbraEditor> editor (this);
    dragAudioMaker->make (std::move (*request),
                          [editor, complete] (const alc::DragAudioResult& result)
                          {
                              if (editor != nullptr)
                                  editor->answerDragAudio (result, complete);
                          });
}

void LumbraEditor::answerDragAudio (const alc::DragAudioResult& result,
                                    const web::WebBrowserComponent::NativeFunctionCompletion& complete)
{
    const auto answer = alc::page::dragAudioAnswer (result);

    if (result.isReady())
    {
        log ("[DRAG] audio ready: " + result.file.getFullPathName());
        // A handful is all a page drags at once; older files may be gone from the cache by now.
        preparedDragAudio.push_back (result.file.getFullPathName().toStdString());
        // The 17th path pushes out the oldest, leaving the latest 16. A file prepared twice takes
        // two places, and a path pushed out has to be prepared again before startDrag will take it
        // from this list.
        if (preparedDragAudio.size() > 16)
            preparedDragAudio.erase (preparedDragAudio.begin());
    }
    else
    {
        log ("[DRAG] no audio to drag: " + answer["reason"].toString());
    }

    // Comes last, because the page may start its drag as soon as it has the answer, and startDrag
    // must by then find the path in preparedDragAudio.
    complete (answer);
}

juce::String LumbraEditor::describeFocus() const
{
    // Passing true counts focus held by child components, so the first value is also Y when the
    // browser or the native text field has it.
    return juce::String ("hasKeyboardFocus=") + yesNo (hasKeyboardFocus (true)) +
           " webViewFocus=" + yesNo (webView != nullptr && webView->hasKeyboardFocus (true));
}

void LumbraEditor::textInputFocused (const juce::var& payload)
{
    log ("[FOCUS] textInputFocused event received");

    juce::Component::SafePointer<LumbraEditor> editor (this);
    // The payload is read now, while its reference is valid, but the field is shown in a later
    // message, once the browser's event handler has returned.
    juce::MessageManager::callAsync (
        [editor, field = alc::page::textFieldFromPayload (payload)]
        {
            if (editor != nullptr)
                editor->showNativeTextInput (field.x, field.y, field.width, field.height, field.value);
        });
}

void LumbraEditor::showNativeTextInput (int x, int y, int width, int height, const juce::String& value)
{
    // The field is built and wired up once, then hidden and shown again. Later calls change only
    // its bounds, text and visibility.
    if (nativeTextInput == nullptr)
    {
        nativeTextInput = std::make_unique<juce::TextEditor> ("nativeEmailInput");
        auto& field = *nativeTextInput;
        field.setPasswordCharacter (0);
        field.setMultiLine (false, true);
        field.setReturnKeyStartsNewLine (false);
        field.setScrollbarsShown (false);
        field.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff1a1a1c));
        field.setColour (juce::TextEditor::textColourId, juce::Colour (0xffedecec));
        field.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff3a3a3c));
        field.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff9dddf0));
        field.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff9dddf0).withAlpha (0.3f));
        field.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffedecec));
        field.setFont (alc::makeFont (alc::FontOptions {}.withHeight (14.0f)));
        field.setJustification (juce::Justification::centredLeft);

        field.onTextChange = [this]
        {
            if (nativeTextInput != nullptr)
                emit ("nativeTextChanged", alc::page::objectWith ("value", nativeTextInput->getText()));
        };
        field.onReturnKey = [this]
        {
            if (nativeTextInput == nullptr)
                return;
            // Submits the text before hiding the field. Hiding takes the focus away and so leads
            // to onFocusLost, which finds the field already invisible and does nothing more.
            emit ("nativeTextSubmit", alc::page::objectWith ("value", nativeTextInput->getText()));
            if (nativeTextInput->isVisible())
                nativeTextInput->setVisible (false);
        };
        field.onFocusLost = [this]
        {
            if (nativeTextInput != nullptr && nativeTextInput->isVisible())
                nativeTextInput->setVisible (false);
        };

        addAndMakeVisible (field);
    }

    // Applied as editor coordinates without an offset, which fits a browser that fills the editor
    // from its top left corner.
    nativeTextInput->setBounds (x, y, width, height);
    // Sent without notification, so text that came from the page is not echoed back to it as
    // nativeTextChanged.
    nativeTextInput->setText (value, juce::dontSendNotification);
    nativeTextInput->setVisible (true);
    nativeTextInput->toFront (true);
    // Has to follow setVisible, since JUCE gives keyboard focus only to a component that is
    // showing.
    nativeTextInput->grabKeyboardFocus();
}

void LumbraEditor::forwardKeyToHost (int virtualKey, bool isDown)
{
    log ("[KEY] forwardKeyToHost vk=" + juce::String (virtualKey) + (isDown ? " DOWN" : " UP"));

    auto* peer = getTopLevelComponent()->getPeer();
    // There is no native window while the editor is not on screen, and so nothing to start looking
    // for the host's window from.
    if (peer == nullptr)
    {
        log ("[KEY] peer=null, ABORT");
        return;
    }

    // Only a key this system has no match for is logged. Any other result, whatever it is, passes
    // without a message.
    if (alc::platform::forwardKeyToOutermostWindow (peer->getNativeHandle(), virtualKey, isDown) ==
        alc::platform::KeyForwardResult::unmappedKey)
        log ("[KEY] no key on this system for vk=" + juce::String (virtualKey));
}
