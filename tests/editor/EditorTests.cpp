#include "editor/LumbraEditor.h"
#include "editor/PagePayloads.h"
#include "library/IndexCacheFile.h"
#include "plugin/LumbraProcessor.h"
#include "support/DiagnosticLog.h"
#include "support/FavouritesStore.h"
#include "tests/ScriptedPlayHead.h"
#include "tests/TestUtilities.h"
#include "tests/editor/EditorSession.h"
#include "tests/engine/AudioFixtures.h"
#include "tests/webview/XTestHost.h"
#include "tools/DemoLibrary.h"
#include "webview/StandInBrowser.h"

#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cmath>

// Xlib's event-type macros collide with juce::KeyPress.
constexpr int xKeyPressEvent = KeyPress;
// Both values are kept under new names before the macros are undefined, because the forwarded-key
// test still has to tell the two X event types apart.
constexpr int xKeyReleaseEvent = KeyRelease;
#undef KeyPress
#undef KeyRelease

namespace
{
using testing_utilities::loggedText;
using testing_utilities::makeObject;
using testing_utilities::pumpUntil;
using web::StandInBrowser;

// Runs the message loop for a fixed time, whatever happens meanwhile. Tests use it to show that
// nothing arrived, or that one event was not followed by a second; pumpUntil cannot show that,
// since it returns as soon as its condition holds.
void pumpFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Whether the log holds these messages in this order. */
bool loggedInOrder (const juce::StringArray& messages)
{
    const auto text = loggedText();
    int from = 0;
    for (const auto& message : messages)
    {
        const auto at = text.indexOf (from, message);
        if (at < 0)
            return false;
        // The next search starts behind the end of this match, so other text may lie between the
        // messages, but a repeated message has to occur twice. For {"A", "B"}, "A x B" passes and
        // "B A" fails.
        from = at + message.length();
    }
    return true;
}

struct EditorTest : ::testing::Test
{
    static void SetUpTestSuite() { ASSERT_TRUE (x_test_host::prepare()) << "needs an X display (run-with-xvfb.sh)"; }

    void SetUp() override
    {
        // The library is already restored here, because member initialisers run before SetUp. The
        // editor made below therefore finds its folder from the start.
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (44100.0, 512);
        playHead.setTempo (120.0);
        editor = std::make_unique<LumbraEditor> (processor);
    }

    void TearDown() override { editor.reset(); }

    // Puts the editor on the desktop and waits for its browser, which is made on a later tick and
    // not by setVisible itself. The reference is to a browser inside the editor, so it must not be
    // used once the editor is reset.
    StandInBrowser& openInWindow()
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
        EXPECT_TRUE (pumpUntil ([this] { return StandInBrowser::findIn (*editor) != nullptr; }));
        return *StandInBrowser::findIn (*editor);
    }

    // Renders as the host's audio callback would, at 512 frames a block: about 11.6 ms of audio at
    // 44.1 kHz, so 10 blocks stand for 116 ms. The blocks run back to back without the message
    // loop, so no editor tick falls between them.
    void renderBlocks (int count, double bpm = 120.0)
    {
        playHead.setTempo (bpm);
        juce::MidiBuffer midi;
        for (int i = 0; i < count; ++i)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            // Silent input means that whatever is measured below was added by the processor.
            buffer.clear();
            processor.processBlock (buffer, midi);
            // Peak over both channels. Each block overwrites it, so after the loop it describes
            // the last block alone.
            lastMagnitude = buffer.getMagnitude (0, 512);
        }
    }

    /** The processor's library: one pack whose element has a clip and a short render. */
    juce::File openLibrary()
    {
        const auto library = testing_utilities::freshFolder ("EditorLibrary");
        // The id names the pack folder and is also the prefix of its clip and render folders.
        // rendersPayload() spells out the same path, so the two have to change together.
        const juce::String id = "Night_Am_120_1_0";
        const auto pack = library.getChildFile (id);
        pack.getChildFile (id + "_alc").createDirectory();
        pack.getChildFile (id + "_Render").createDirectory();
        // Plain text is enough for the clip, because the tests only need the file to be there
        // under its name. The render below is real audio, since it has to be decoded and heard.
        pack.getChildFile (id + "_alc/Bass_Wobble.alc").replaceWithText ("clip");
        audio_fixtures::writeOgg (pack.getChildFile (id + "_Render/Bass_Wobble_120.ogg"),
                                  audio_fixtures::makeTone (2, 44100, 44100.0), 44100.0);
        // The files are written before the state is restored, so the folder is complete when the
        // processor first learns of it.
        restoreLibraryFolder (processor, library);
        return library;
    }

    /** The element's renders, as the library index names them. */
    juce::var rendersPayload()
    {
        // The key "120" is the tempo of the render, the same number as at the end of its file
        // name.
        const auto render = library.getChildFile ("Night_Am_120_1_0/Night_Am_120_1_0_Render/Bass_Wobble_120.ogg");
        return makeObject ({{"renders", makeObject ({{"120", render.getFullPathName()}})}});
    }

    void playUntilAudible (StandInBrowser& page)
    {
        // Loading goes on after the event has been handled, so the wait comes before any block is
        // rendered. The eight blocks afterwards cover about 93 ms and leave the level of the last
        // one in lastMagnitude. A failed ASSERT leaves only this helper, not the test that called
        // it.
        page.emitEventFromPage ("playElement", rendersPayload());
        ASSERT_TRUE (pumpUntil ([this] { return processor.getPreviewController().isPlaying(); }));
        renderBlocks (8);
    }

    // The normalised value, from 0 to 1, as a host would see it.
    float volume() { return processor.getParameters().getParameter ("volume")->getValue(); }

    web::StandInBrowser::ScopedEnable standIn;
    LumbraProcessor processor;
    // Initialised through processor, so it has to stay declared below it.
    juce::File library = openLibrary();
    ScriptedPlayHead playHead;
    std::unique_ptr<LumbraEditor> editor;
    float lastMagnitude = 0.0f;
};
} // namespace

TEST_F (EditorTest, OpensAt410By700AndResizesOnlyInHeight)
{
    EXPECT_EQ (editor->getWidth(), 410);
    EXPECT_EQ (editor->getHeight(), 700);

    // setBoundsConstrained applies the editor's size limits, which a plain setBounds would bypass.
    // A width of 300 comes back as 410, and a height of 2000 stops at 1200.
    editor->setBoundsConstrained ({0, 0, 300, 2000});
    EXPECT_EQ (editor->getBounds().getWidth(), 410);
    EXPECT_EQ (editor->getBounds().getHeight(), 1200);

    // The lower limit: a height of 350 is raised to 400.
    editor->setBoundsConstrained ({0, 0, 410, 350});
    EXPECT_EQ (editor->getBounds().getHeight(), 400);
}

TEST_F (EditorTest, OpeningTheEditorIndexesTheLibraryBeforeAnyPageAsks)
{
    // No window, so no browser and no page: the index is made (and kept on disk) all the same,
    // so a page that takes its time to start finds it ready.
    EXPECT_TRUE (
        pumpUntil ([this] { return alc::indexCacheFile (library.getFullPathName().toStdString()).existsAsFile(); }));
    EXPECT_EQ (StandInBrowser::findIn (*editor), nullptr);
}

TEST_F (EditorTest, WithoutAWindowNoBrowserIsMadeAndTeardownStillCleansUp)
{
    // Long enough for several ticks, so the missing browser is due to the missing window and not
    // to a tick that had yet to come.
    pumpFor (200);
    EXPECT_EQ (StandInBrowser::findIn (*editor), nullptr);
    EXPECT_TRUE (alc::DiagnosticLog::getInstance().isTimerRunning());

    // Sets up a job that is still waiting when the editor goes. The first job holds the worker for
    // up to 200 ms, as release is never signalled, and the second can only run after it.
    std::atomic<bool> queuedJobRan {false};
    juce::WaitableEvent release;
    processor.getPreviewController().addJob ([&release] { release.wait (200); });
    processor.getPreviewController().addJob ([&queuedJobRan] { queuedJobRan = true; });
    alc::DiagnosticLog::getInstance().log ("[TEST] queued before teardown");

    editor.reset();

    EXPECT_FALSE (alc::DiagnosticLog::getInstance().isTimerRunning());
    // Read from the file itself, because the point is that the message has reached the disk by the
    // time the editor is gone.
    const auto onDisk = alc::DiagnosticLog::getInstance().getLogFile().loadFileAsString();
    EXPECT_TRUE (onDisk.contains ("[TEST] queued before teardown")) << "teardown writes the queue out";
    // Outlasts the 200 ms of the first job, so the second would have run by now if it were still
    // queued. It also keeps the locals that both jobs refer to alive until the first is done.
    pumpFor (300);
    EXPECT_FALSE (queuedJobRan.load()) << "teardown drops queued load jobs";
    EXPECT_FALSE (loggedText().contains ("[WEBVIEW]"));
}

TEST_F (EditorTest, BrowserIsMadeOnTheFirstTickInAWindowAndCoversTheEditor)
{
    auto& page = openInWindow();

    // Comparing the whole list also shows that the browser was sent to the page just once.
    EXPECT_EQ (page.getNavigations(), juce::StringArray {"juce://juce.backend/"});
    EXPECT_TRUE (loggedInOrder ({"[WEBVIEW] createWebView START", "[WEBVIEW] env vars set", "[WEBVIEW] goToURL START",
                                 "[WEBVIEW] goToURL DONE, createWebView END"}));

    auto* browser = dynamic_cast<web::WebBrowserComponent*> (editor->getChildComponent (0));
    ASSERT_NE (browser, nullptr);
    // A browser that took the keyboard focus would keep keys from the host.
    EXPECT_FALSE (browser->getWantsKeyboardFocus());
    EXPECT_EQ (browser->getBounds(), editor->getLocalBounds());

    // The browser has to follow a later resize too, not just take the editor's size when it is
    // made.
    editor->setSize (410, 900);
    EXPECT_EQ (browser->getBounds(), editor->getLocalBounds());

    const auto functions = page.getInitialisationData()["__juce__functions"];
    ASSERT_TRUE (functions.isArray());
    // With the four names checked below, the count shows that the page is offered no other native
    // function.
    EXPECT_EQ (functions.size(), 4);
    EXPECT_TRUE (functions.getArray()->contains ("getWaveformPeaks"));
    EXPECT_TRUE (functions.getArray()->contains ("prepareDragAudio"));
    EXPECT_TRUE (functions.getArray()->contains ("getFavourites"));
    EXPECT_TRUE (functions.getArray()->contains ("chooseLibraryFolder"));
}

TEST_F (EditorTest, PageResourcesComeFromTheProcessorThroughTheRouter)
{
    auto& page = openInWindow();
    // The processor learns the host's tempo from the play head while it renders, so one block has
    // to run before the settings can report 133.
    renderBlocks (1, 133.0);

    const auto settings = page.requestResource ("/api/global-settings.json");
    ASSERT_EQ (settings.status, 200);
    const auto parsed =
        juce::JSON::parse (juce::String::fromUTF8 ((const char*) settings.body.data(), (int) settings.body.size()));
    EXPECT_EQ ((int) parsed["currentHostBpm"], 133);
    EXPECT_EQ (parsed["theme"].toString(), "dark");
    EXPECT_TRUE ((bool) parsed["hostTempo"]);

    // A project restored at 6 % shows 6 %, not the default.
    auto* volumeParameter = processor.getParameters().getParameter ("volume");
    // The host sets parameters in normalised form, so 0.06 is converted from the parameter's own
    // range first.
    volumeParameter->setValueNotifyingHost (volumeParameter->convertTo0to1 (0.06f));
    const auto restored = page.requestResource ("/api/global-settings.json");
    // The exact comparison is deliberate. The parameter holds a float, and 0.06f widened to double
    // is about 0.0599999987, so the settings have to send a rounded value for the page to read
    // 0.06.
    EXPECT_EQ ((double) juce::JSON::parse (
                   juce::String::fromUTF8 ((const char*) restored.body.data(), (int) restored.body.size()))["volume"],
               0.06);

    const auto info = page.requestResource ("/api/system-info.json");
    ASSERT_EQ (info.status, 200);
    // The session id comes from this processor, which ties the answer to it and not merely to some
    // well-formed reply.
    EXPECT_TRUE (juce::String::fromUTF8 ((const char*) info.body.data(), (int) info.body.size())
                     .contains (processor.getSystemInfo()["sessionId"].toString()));

    const auto library = page.requestResource ("/api/library.json");
    ASSERT_EQ (library.status, 200);
    EXPECT_EQ (std::string ((const char*) library.body.data(), library.body.size()),
               processor.getContentProvider().getLibraryJson());

    EXPECT_EQ (page.requestResource ("/").status, 200);
    EXPECT_EQ (page.requestResource ("/no-such-file.js").status, 404);
}

TEST_F (EditorTest, SetVolumeClampsToTheParameterRangeAndDefaultsTo08)
{
    auto& page = openInWindow();

    // The volume is read with no pumping in between, so the handler has to have run by the time
    // emitEventFromPage returns.
    page.emitEventFromPage ("setVolume", makeObject ({{"volume", 0.25}}));
    EXPECT_NEAR (volume(), 0.25f, 1e-6);
    // 1.5 is above the range and ends at 1.0. The empty payload after it gives 0.8, not the 1.0
    // that was set last.
    page.emitEventFromPage ("setVolume", makeObject ({{"volume", 1.5}}));
    EXPECT_NEAR (volume(), 1.0f, 1e-6);
    page.emitEventFromPage ("setVolume", makeObject ({}));
    EXPECT_NEAR (volume(), 0.8f, 1e-6);
}

TEST_F (EditorTest, FavouritesGoThroughTheEditorToOneListPerUser)
{
    auto& page = openInWindow();
    // Asks for the list as the page does. The answer comes later under the call's id, so the loop
    // is pumped until it is there. The JSON is written on one line so that it can be compared as
    // text.
    const auto favouritesNow = [&page] (StandInBrowser& on)
    {
        const auto call = on.callNativeFunction ("getFavourites", {});
        EXPECT_TRUE (pumpUntil ([&] { return on.getNativeFunctionResult (call).has_value(); }));
        return juce::JSON::toString (*on.getNativeFunctionResult (call), true);
    };
    EXPECT_EQ (favouritesNow (page), "[]");

    page.emitEventFromPage (
        "setFavourite",
        makeObject ({{"packId", "Midnight Drive_Am_120_1_0"}, {"element", "Vox_Chop_Am"}, {"favourite", true}}));
    // Two changes that must leave the list as it is: "yes" is not a boolean, and a favourite
    // without a pack id names nothing.
    page.emitEventFromPage ("setFavourite", makeObject ({{"packId", "P"}, {"element", "E"}, {"favourite", "yes"}}));
    page.emitEventFromPage ("setFavourite", makeObject ({{"packId", ""}, {"element", "E"}, {"favourite", true}}));
    const juce::String expected = R"([{"packId": "Midnight Drive_Am_120_1_0", "element": "Vox_Chop_Am"}])";
    EXPECT_EQ (favouritesNow (page), expected);
    // The two spaces after "for" are the empty pack id between them.
    EXPECT_TRUE (loggedText().contains ("[FAVOURITES] refused a change for  / E"));

    // Another instance's editor shares the list; the file has it once the last editor is gone.
    LumbraProcessor otherProcessor;
    auto other = std::make_unique<LumbraEditor> (otherProcessor);
    other->addToDesktop (0);
    other->setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return StandInBrowser::findIn (*other) != nullptr; }));
    // The first editor is still open here, so the second one sees the change before the file is
    // relied on.
    EXPECT_EQ (favouritesNow (*StandInBrowser::findIn (*other)), expected);
    other.reset();
    editor.reset();
    // A new store has only the file to read from, so this shows what was saved. Both editors have
    // to be gone first.
    EXPECT_EQ (alc::FavouritesStore().getAll(),
               (std::vector<alc::Favourite> {{"Midnight Drive_Am_120_1_0", "Vox_Chop_Am"}}));
}

TEST_F (EditorTest, APickedPreviewTempoIsFollowedOnlyWithoutAHostTempoAndToldAsBpmChanged)
{
    auto& page = openInWindow();
    // Lets the processor learn the host's tempo. Any event this causes is cleared below, so that
    // only the pick can account for what follows.
    renderBlocks (2, 120.0);
    page.clearEmittedEvents();

    // With a host tempo the pick is ignored.
    page.emitEventFromPage ("setPreviewTempo", makeObject ({{"bpm", 133}}));
    renderBlocks (2, 120.0);
    pumpFor (150);
    EXPECT_TRUE (page.getEmittedEvents ("bpmChanged").empty());

    // The Standalone's play head has a position but no tempo.
    playHead.position = juce::AudioPlayHead::PositionInfo {};
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 512);
    // Called directly because renderBlocks() would give the play head a tempo again.
    processor.processBlock (buffer, midi);
    const auto settings = page.requestResource ("/api/global-settings.json");
    EXPECT_FALSE ((bool) juce::JSON::parse (
        juce::String::fromUTF8 ((const char*) settings.body.data(), (int) settings.body.size()))["hostTempo"]);

    page.emitEventFromPage ("setPreviewTempo", makeObject ({{"bpm", 145}}));
    processor.processBlock (buffer, midi);
    pumpFor (150);
    const auto changed = page.getEmittedEvents ("bpmChanged");
    // One event for one pick, and the controller's own tempo has moved with it, so the page and
    // the preview agree on 145.
    ASSERT_EQ (changed.size(), 1u);
    EXPECT_EQ ((int) changed[0].payload["bpm"], 145);
    EXPECT_EQ (processor.getPreviewController().getSelectionBpm(), 145);
}

TEST_F (EditorTest, SetVolumeThatIsNotAFiniteNumberNeverReachesTheOutput)
{
    auto& page = openInWindow();
    playUntilAudible (page);

    // The words are sent as strings, which a conversion to a number may read as NaN or infinity.
    // 1.0e300 is finite as a double but far beyond the largest float, about 3.4e38, so a check
    // made before narrowing would miss it.
    for (const auto& sent : {juce::var ("nan"), juce::var ("inf"), juce::var ("-inf"), juce::var (1.0e300)})
    {
        // Each round starts from a known audible volume, so one bad value cannot hide the effect
        // of the next.
        page.emitEventFromPage ("setVolume", makeObject ({{"volume", 0.25}}));
        page.emitEventFromPage ("setVolume", makeObject ({{"volume", sent}}));
        EXPECT_TRUE (std::isfinite (volume())) << sent.toString();

        juce::MidiBuffer midi;
        bool allFinite = true;
        for (int block = 0; block < 8; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            processor.processBlock (buffer, midi);
            for (int i = 0; i < 512; ++i)
                allFinite =
                    allFinite && std::isfinite (buffer.getSample (0, i)) && std::isfinite (buffer.getSample (1, i));
            lastMagnitude = buffer.getMagnitude (0, 512);
        }
        EXPECT_TRUE (allFinite) << sent.toString();
        // Finite samples alone would also be true of silence. The level shows that the bad value
        // did not mute the preview either.
        EXPECT_GT (lastMagnitude, 0.01f) << sent.toString();
    }
}

TEST_F (EditorTest, CompleteOnboardingSavesTheSettingsFile)
{
    auto& page = openInWindow();
    page.emitEventFromPage ("completeOnboarding", {});

    EXPECT_TRUE (processor.getUserSettings().onboardingCompleted);
    // A new UserSettings reads what is stored, so this fails if the flag was only changed in
    // memory.
    EXPECT_TRUE (UserSettings().onboardingCompleted) << "saved at once";
}

TEST_F (EditorTest, PreviewStartsPlaysReportsProgressAndStopsOnce)
{
    auto& page = openInWindow();

    // Asked before anything is loaded, to show that the page gets an empty list to draw and not a
    // missing answer.
    const auto before = page.callNativeFunction ("getWaveformPeaks", {});
    ASSERT_TRUE (pumpUntil ([&] { return page.getNativeFunctionResult (before).has_value(); }));
    EXPECT_EQ (page.getNativeFunctionResult (before)->size(), 0) << "nothing loaded yet";

    playUntilAudible (page);
    EXPECT_GT (lastMagnitude, 0.01f) << "the preview reaches the output";

    page.clearEmittedEvents();
    // No block is rendered during this wait, so the progress events come from the editor's ticks
    // and not from the audio callback.
    pumpFor (200);
    const auto progress = page.getEmittedEvents ("playbackProgress");
    EXPECT_GE (progress.size(), 2u);
    for (const auto& event : progress)
    {
        const double value = event.payload["progress"];
        EXPECT_GE (value, 0.0);
        // Progress stays below 1, so the page never has to draw a position at the very end.
        EXPECT_LT (value, 1.0);
    }

    const auto after = page.callNativeFunction ("getWaveformPeaks", {});
    ASSERT_TRUE (pumpUntil ([&] { return page.getNativeFunctionResult (after).has_value(); }));
    EXPECT_EQ (page.getNativeFunctionResult (after)->size(), 128);

    page.emitEventFromPage ("stopPlayback", {});
    // The stop is carried out while blocks are rendered, and ten of them, about 116 ms, are enough
    // to end it. The second round of blocks and ticks would bring out a repeated report, and its
    // last block has to be exactly silent.
    renderBlocks (10);
    pumpFor (200);
    renderBlocks (2);
    pumpFor (200);
    EXPECT_EQ (page.getEmittedEvents ("playbackStopped").size(), 1u);
    EXPECT_FALSE (processor.getPreviewController().isPlaying());
    EXPECT_EQ (lastMagnitude, 0.0f);
}

TEST_F (EditorTest, TempoChangesBetweenTicksGiveOneEventWithTheNewestTempoAfterTheStop)
{
    auto& page = openInWindow();
    playUntilAudible (page);
    page.clearEmittedEvents();

    // Within one tick: the tempo change stops the preview, then moves on twice.
    renderBlocks (1, 133.0);
    // No message is handled between these blocks, so the next tick finds the tempo gone from 120
    // to 133 to 145. The page is told of 145 alone.
    renderBlocks (10, 145.0);
    pumpFor (150);

    // The library's indexing tells the page of itself meanwhile; only the playback events count here.
    std::vector<juce::String> names;
    // Progress events depend on timing, so they are left out and the order of the rest can be
    // compared exactly.
    for (const auto& event : page.getEmittedEvents())
        if (event.eventId != "playbackProgress" && event.eventId != "libraryChanged")
            names.push_back (event.eventId);
    ASSERT_EQ (names, (std::vector<juce::String> {"playbackStopped", "bpmChanged"}));
    EXPECT_EQ ((int) page.getEmittedEvents ("bpmChanged").front().payload["bpm"], 145);

    // Unlike 133 and 145, 128 is a tempo without renders, so it is told as a mismatch. The event
    // carries no payload.
    renderBlocks (1, 128.0);
    pumpFor (150);
    const auto mismatch = page.getEmittedEvents ("bpmMismatch");
    ASSERT_EQ (mismatch.size(), 1u);
    EXPECT_TRUE (mismatch.front().payload.isVoid());
}

TEST_F (EditorTest, NoticesRaisedWithoutAnEditorReachTheNextPageOnceItHasLoaded)
{
    editor.reset();

    // No editor: a preview plays, a tempo change stops it, then the host leaves the render tempos.
    const auto renders = alc::page::renderMapFromPayload (
        rendersPayload(), processor.getContentProvider().getLibrary()->listedPaths.get());
    ASSERT_TRUE (renders.has_value());
    // Goes straight to the controller with the same payload and the same list of library paths,
    // since there is no editor to receive a playElement event.
    processor.getPreviewController().loadRenders (*renders);
    renderBlocks (4);
    // 133 stops the preview, the ten blocks after it let the stop finish, and 128 then has no
    // renders. That leaves three notices for an editor that does not exist yet.
    renderBlocks (1, 133.0);
    renderBlocks (10, 133.0);
    renderBlocks (1, 128.0);
    ASSERT_FALSE (processor.getPreviewController().isPlaying());

    // Holds the page between being opened and having run its scripts, until finishPageLoad() is
    // called. Events sent in that gap would be lost on a real page.
    StandInBrowser::ScopedHeldPageLoads held;
    editor = std::make_unique<LumbraEditor> (processor);
    auto& page = openInWindow();
    pumpFor (300);
    EXPECT_TRUE (page.getEmittedEvents().empty()) << "the page's scripts have not run yet";
    page.clearEmittedEvents();

    page.finishPageLoad();
    pumpFor (300);

    std::vector<juce::String> names;
    for (const auto& event : page.getEmittedEvents())
        if (event.eventId != "libraryChanged")
            names.push_back (event.eventId);
    // All three have waited, in the order in which they happened. The mismatch is still true, as
    // 128 was the last tempo, so it is kept beside the change to 133.
    ASSERT_EQ (names, (std::vector<juce::String> {"playbackStopped", "bpmChanged", "bpmMismatch"}));
    EXPECT_EQ (page.getEmittedEvents ("libraryChanged").size(), 1u) << "the library's status, once, after the notices";
    EXPECT_EQ ((int) page.getEmittedEvents ("bpmChanged").front().payload["bpm"], 133);
}

TEST_F (EditorTest, TempoNoticesThatWaitDescribeOnlyTheLatestTempo)
{
    editor.reset();

    // No editor: the host leaves the render tempos and comes back to one.
    renderBlocks (1, 133.0);
    renderBlocks (1, 128.0);
    renderBlocks (1, 133.0);

    editor = std::make_unique<LumbraEditor> (processor);
    auto& page = openInWindow();
    pumpFor (300);

    std::vector<juce::String> names;
    for (const auto& event : page.getEmittedEvents())
        if (event.eventId.startsWith ("bpm"))
            names.push_back (event.eventId);
    ASSERT_EQ (names, (std::vector<juce::String> {"bpmChanged"}));
    EXPECT_EQ ((int) page.getEmittedEvents ("bpmChanged").front().payload["bpm"], 133);
}

TEST_F (EditorTest, APreviewThatCannotStartTellsThePageWhyOnce)
{
    const auto render = library.getChildFile ("Night_Am_120_1_0/Night_Am_120_1_0_Render/Bass_Wobble_120.ogg");
    const auto unlisted = library.getChildFile ("Night_Am_120_1_0/Night_Am_120_1_0_Render/Other_120.ogg");
    // Real audio, so the only reason to refuse it is that the library does not list it.
    audio_fixtures::writeOgg (unlisted, audio_fixtures::makeTone (2, 44100, 44100.0), 44100.0);

    struct Case
    {
        const char* name;
        // A function and not a value, because the first case ruins the render on disk and must do
        // so only when its turn comes.
        std::function<juce::var()> payload;
        const char* reason;
        const char* logged;
    };
    const Case cases[] = {
        {"a listed render that is no audio",
         [&]
         {
             // Begins with the four letters that open an Ogg stream, so the file looks right until
             // a decoder reads on.
             render.replaceWithText ("OggS but not really");
             return rendersPayload();
         },
         "unreadable", "[LOAD] WARNING: no audio format can decode"},
        {"nothing listed",
         [&] {
             return makeObject ({{"renders", makeObject ({{"120", unlisted.getFullPathName()}})}});
         },
         "noRender", "[LOAD] WARNING: no render to preview (0 listed)"},
        {"no renders at all",
         [] {
             return makeObject ({{"name", "x"}});
         },
         "noRender", "[LOAD] WARNING: no render to preview (0 listed)"},
    };

    auto& page = openInWindow();
    // Lets the events of opening the page pass before the first case clears the list.
    pumpFor (100);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Log messages wait in a queue, so it is written out before and after each case.
        alc::DiagnosticLog::getInstance().flushPending();
        page.clearEmittedEvents();

        page.emitEventFromPage ("playElement", c.payload());
        ASSERT_TRUE (pumpUntil ([&] { return ! page.getEmittedEvents ("previewFailed").empty(); }));
        // The wait above ends at the first event. This one leaves time for a second, which the
        // count below would catch.
        pumpFor (200);

        const auto failed = page.getEmittedEvents ("previewFailed");
        ASSERT_EQ (failed.size(), 1u);
        EXPECT_EQ (failed.front().payload["reason"].toString(), c.reason);
        EXPECT_TRUE (failed.front().payload["message"].toString().isNotEmpty());
        EXPECT_FALSE (processor.getPreviewController().isPlaying());
        alc::DiagnosticLog::getInstance().flushPending();
        EXPECT_TRUE (loggedText().contains (c.logged));
    }
}

TEST_F (EditorTest, WithoutAnAudioCallbackAStopEndsAtOnceAndIsReported)
{
    // No block is ever rendered: the Standalone with no output device.
    auto& page = openInWindow();
    // playUntilAudible() is not used here, because it renders blocks and would give the preview
    // the audio callback that this test has to do without.
    page.emitEventFromPage ("playElement", rendersPayload());
    ASSERT_TRUE (pumpUntil ([this] { return processor.getPreviewController().isPlaying(); }));
    pumpFor (100);
    page.clearEmittedEvents();

    page.emitEventFromPage ("stopPlayback", {});
    // Nothing is rendered between the stop and this wait, so the preview has to end without the
    // help of processBlock.
    ASSERT_TRUE (pumpUntil ([this] { return ! processor.getPreviewController().isPlaying(); }));
    ASSERT_TRUE (pumpUntil ([&] { return ! page.getEmittedEvents ("playbackStopped").empty(); }));
    pumpFor (200);
    EXPECT_EQ (page.getEmittedEvents ("playbackStopped").size(), 1u);
    EXPECT_TRUE (page.getEmittedEvents ("previewFailed").empty());

    // A host that resumes its audio plays nothing of the stopped preview.
    renderBlocks (2);
    // Exactly zero: no rest of the preview may be left over for the first blocks after the pause.
    EXPECT_EQ (lastMagnitude, 0.0f);
}

TEST_F (EditorTest, AStopThatEndsWhileTheBrowserIsHiddenIsNeverReported)
{
    auto& page = openInWindow();
    playUntilAudible (page);

    page.setBrowserVisible (false);
    page.emitEventFromPage ("stopPlayback", {});
    // The stop has to finish, and the ticks have to pass, while the browser is still hidden.
    // Showing it before the pump would let the next tick report the stop as usual. Notices raised
    // while there is no editor are kept for the next page; this one is not.
    renderBlocks (12);
    pumpFor (200);
    page.setBrowserVisible (true);
    pumpFor (200);

    EXPECT_TRUE (page.getEmittedEvents ("playbackStopped").empty());
}

TEST_F (EditorTest, KeysAreForwardedOnlyWithAWindowAndNeverForKeyZero)
{
    editor->forwardKeyToHost (32, true);
    // The key is logged first and given up afterwards, because an editor without a window has no
    // peer to find the host's window from.
    EXPECT_TRUE (loggedInOrder ({"[KEY] forwardKeyToHost vk=32 DOWN", "[KEY] peer=null, ABORT"}));

    auto& page = openInWindow();
    // The whole log is compared, and nothing is pumped before the second reading, so no tick can
    // add a line of its own.
    const auto before = loggedText();
    page.emitEventFromPage ("forwardKeyDown", makeObject ({{"key", 0}}));
    page.emitEventFromPage ("forwardKeyUp", makeObject ({}));
    EXPECT_EQ (loggedText(), before) << "key 0 or no key does nothing and logs nothing";
}

TEST_F (EditorTest, ForwardedKeysReachTheOutermostWindowAsXKeyEvents)
{
    // The host's window: a plain X window the editor is embedded into.
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto host = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 410, 700, 0, 0, 0);
    // X delivers key events only to clients that have asked for them on that window.
    XSelectInput (display, host, KeyPressMask | KeyReleaseMask);
    XMapWindow (display, host);
    // The editor talks to the X server over another connection. Waiting here makes sure the server
    // knows the window before the editor is put inside it.
    XSync (display, False);

    editor->addToDesktop (0, reinterpret_cast<void*> (host));
    editor->setVisible (true);
    ASSERT_TRUE (pumpUntil ([this] { return StandInBrowser::findIn (*editor) != nullptr; }));
    auto& page = *StandInBrowser::findIn (*editor);

    page.emitEventFromPage ("forwardKeyDown", makeObject ({{"key", 32}}));
    page.emitEventFromPage ("forwardKeyUp", makeObject ({{"key", 32}}));

    std::vector<XKeyEvent> received;
    // The events arrive on this test's own connection, which the JUCE message loop does not read.
    // Each turn therefore empties that queue without blocking, while pumpUntil keeps the editor's
    // side running.
    pumpUntil (
        [&]
        {
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
                if (event.type == xKeyPressEvent || event.type == xKeyReleaseEvent)
                    received.push_back (event.xkey);
            }
            return received.size() >= 2;
        });

    ASSERT_EQ (received.size(), 2u);
    EXPECT_EQ (received[0].type, xKeyPressEvent);
    EXPECT_EQ (received[1].type, xKeyReleaseEvent);
    EXPECT_EQ (received[0].window, host);
    // A key event carries a keycode, whose meaning depends on the keyboard map, so it is turned
    // back into a key symbol before it is compared with the space bar, key 32.
    EXPECT_EQ (XkbKeycodeToKeysym (display, (KeyCode) received[0].keycode, 0, 0), (KeySym) XK_space);
    EXPECT_TRUE (loggedInOrder ({"[KEY] forwardKeyToHost vk=32 DOWN", "[KEY] forwardKeyToHost vk=32 UP"}));

    // The editor has to leave first. Destroying an X window destroys the windows inside it, and
    // the editor's peer would be left with one that no longer exists.
    editor->removeFromDesktop();
    XDestroyWindow (display, host);
    XCloseDisplay (display);
}

TEST_F (EditorTest, NativeTextFieldShowsWhereThePageAsksAndReportsTyping)
{
    auto& page = openInWindow();

    page.emitEventFromPage ("textInputFocused", makeObject ({{"value", "a@b"}}));
    EXPECT_TRUE (loggedText().contains ("[FOCUS] textInputFocused event received"));
    // Looks the field up by name among the editor's direct children, and gives null until the
    // deferred call has added it.
    const auto findField = [this]() -> juce::TextEditor*
    {
        for (auto* child : editor->getChildren())
            if (child->getName() == "nativeEmailInput")
                return dynamic_cast<juce::TextEditor*> (child);
        return nullptr;
    };
    ASSERT_TRUE (pumpUntil ([&] { return findField() != nullptr; })) << "the field appears after the handler returned";
    auto* field = findField();
    // The page sent no position or size, so these are the defaults.
    EXPECT_EQ (field->getBounds(), juce::Rectangle<int> (0, 0, 200, 36));
    EXPECT_EQ (field->getText(), "a@b");
    EXPECT_TRUE (field->isVisible());
    EXPECT_FALSE (field->isMultiLine());

    // A second focus moves and refills the field that is already there, which is why the pointer
    // found above can still be used.
    page.emitEventFromPage ("textInputFocused",
                            makeObject ({{"x", 10}, {"y", 20}, {"width", 100}, {"height", 30}, {"value", "x"}}));
    pumpFor (50);
    EXPECT_EQ (field->getBounds(), juce::Rectangle<int> (10, 20, 100, 30));
    EXPECT_EQ (field->getText(), "x");
    EXPECT_TRUE (page.getEmittedEvents ("nativeTextChanged").empty()) << "showing never reports a change";

    // With the caret behind "x", typing "yz" gives "xyz". Unlike the text set by the page, typed
    // text is reported, and the report comes through the message loop.
    field->moveCaretToEnd();
    field->insertTextAtCaret ("yz");
    ASSERT_TRUE (pumpUntil ([&] { return ! page.getEmittedEvents ("nativeTextChanged").empty(); }));
    const auto changes = page.getEmittedEvents ("nativeTextChanged");
    EXPECT_EQ (changes.back().payload["value"].toString(), "xyz");

    // The page loses focus when the native field takes it, so hiding the field on a blur would
    // close it under the user. It is Return, below, that hides it.
    page.emitEventFromPage ("textInputBlurred", {});
    EXPECT_TRUE (field->isVisible()) << "the page's blur leaves the field alone";

    field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([&] { return ! page.getEmittedEvents ("nativeTextSubmit").empty(); }));
    const auto submits = page.getEmittedEvents ("nativeTextSubmit");
    ASSERT_EQ (submits.size(), 1u);
    EXPECT_EQ (submits.front().payload["value"].toString(), "xyz");
    EXPECT_FALSE (field->isVisible());
}

TEST_F (EditorTest, ADeferredTextFieldNeverTouchesADeletedEditor)
{
    auto& page = openInWindow();
    page.emitEventFromPage ("textInputFocused", makeObject ({{"value", "late"}}));
    // The editor goes after the event but before the loop runs, so the deferred call is still
    // waiting when its target is deleted.
    editor.reset();
    pumpFor (100); // the deferred call runs now; with a dangling editor it would crash here

    editor = std::make_unique<LumbraEditor> (processor);
    // The new editor has no window and nothing has been pumped since it was made, so any child
    // would have come from the late call.
    EXPECT_EQ (editor->getNumChildComponents(), 0) << "nothing was shown on any editor";
}

TEST_F (EditorTest, DragsOnlyClipsTheLibraryLists)
{
    auto& page = openInWindow();

    page.emitEventFromPage ("startDrag", makeObject ({}));
    // With no path in the payload, the line ends directly after the colon and the space.
    EXPECT_TRUE (loggedText().contains ("[DRAG] file not found: \n"));

    const auto outside = testing_utilities::freshFolder ("elsewhere").getChildFile ("secret.alc");
    outside.replaceWithText ("x");
    // Inside the library folder, but no clip the library lists.
    const auto unlisted = library.getChildFile ("Night_Am_120_1_0/notes.alc");
    unlisted.replaceWithText ("x");
    const auto render = library.getChildFile ("Night_Am_120_1_0/Night_Am_120_1_0_Render/Bass_Wobble_120.ogg");

    // All four exist on disk, so "file not found" has to come from the library's list and not from
    // a look at the disk. The render is in the library, but as audio and not as a clip.
    for (const auto& file : {outside, unlisted, render, library.getChildFile ("Night_Am_120_1_0")})
    {
        page.emitEventFromPage ("startDrag", makeObject ({{"alcPath", file.getFullPathName()}}));
        EXPECT_TRUE (loggedInOrder ({"[DRAG] start: " + file.getFullPathName(), "[DRAG] pre-drag: hasKeyboardFocus=",
                                     "[DRAG] file not found: " + file.getFullPathName()}));
    }
    // Checked over the whole test: none of the requests got as far as starting a drag.
    EXPECT_FALSE (loggedText().contains ("[DRAG] calling performExternalDragDropOfFiles"));
}

namespace
{
// Reads a response body as UTF-8 JSON. Text that does not parse gives a void value, whose
// properties are void too, so a broken response shows up as a failed comparison and not as a
// crash.
juce::var jsonOf (const web::ResourceResponse& response)
{
    return juce::JSON::parse (juce::String::fromUTF8 ((const char*) response.body.data(), (int) response.body.size()));
}
} // namespace

TEST_F (EditorTest, AMissingLibraryFolderIsToldAndAChosenOneBecomesTheProjectsLibrary)
{
    const auto root = testing_utilities::freshFolder ("choose a library");
    const auto missing = root.getChildFile ("Lumbra/Library");
    const auto chosen = root.getChildFile ("My Packs");
    ASSERT_TRUE (chosen.createDirectory());
    // Set before the window opens, so that the page's first requests already meet the missing
    // folder.
    processor.setLibraryFolder (missing.getFullPathName().toStdString());

    auto& page = openInWindow();
    const auto info = jsonOf (page.requestResource ("/api/system-info.json"));
    EXPECT_EQ (info["libraryFolder"].toString(), "missing");
    EXPECT_EQ (info["libraryPath"].toString(), missing.getFullPathName());
    const auto library = page.requestResource ("/api/library.json");
    EXPECT_EQ (std::string ((const char*) library.body.data(), library.body.size()),
               processor.getContentProvider().getLibraryJson());

    // The dialog stands in here: it records where it starts and answers as the producer would.
    juce::File startedIn;
    std::optional<juce::File> answer;
    editor->setFolderChooser (
        [&] (const juce::File& startIn, std::function<void (std::optional<juce::File>)> done)
        {
            startedIn = startIn;
            // Answers through the message loop, after the chooser has returned, as a dialog would.
            // The answer is copied at that moment, so changing the variable later affects only the
            // next call.
            juce::MessageManager::callAsync ([done, answer] { done (answer); });
        });
    const auto choose = [&page]
    {
        const auto call = page.callNativeFunction ("chooseLibraryFolder", {});
        EXPECT_TRUE (pumpUntil ([&] { return page.getNativeFunctionResult (call).has_value(); }));
        return page.getNativeFunctionResult (call).value_or (juce::var());
    };

    // Cancelled: nothing changes.
    const auto* before = &processor.getContentProvider();
    const auto cancelled = choose();
    EXPECT_FALSE ((bool) cancelled["chosen"]);
    EXPECT_EQ (cancelled["libraryFolder"].toString(), "missing");
    EXPECT_EQ (&processor.getContentProvider(), before);
    EXPECT_EQ (startedIn, missing.getParentDirectory()) << "a missing folder's parent is where the dialog opens";

    // Chosen: the project's library from now on, saved with it, and what the page reads next.
    answer = chosen;
    const auto picked = choose();
    EXPECT_TRUE ((bool) picked["chosen"]);
    EXPECT_EQ (picked["libraryPath"].toString(), chosen.getFullPathName());
    EXPECT_EQ (picked["libraryFolder"].toString(), "found");
    EXPECT_EQ (processor.getContentProvider().getLibraryPath(), chosen.getFullPathName().toStdString());
    EXPECT_EQ (jsonOf (page.requestResource ("/api/system-info.json"))["libraryFolder"].toString(), "found");
    EXPECT_EQ (jsonOf (page.requestResource ("/api/library.json"))["rootPath"].toString(), chosen.getFullPathName());

    // Reads back what a host would save. The attribute is the one that restoreLibraryFolder()
    // writes, so the chosen folder returns when the project is reopened.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("libraryPath"), chosen.getFullPathName());
    EXPECT_TRUE (loggedText().contains ("[LIBRARY] library folder chosen: " + chosen.getFullPathName()));

    // A dialog closed after its editor is gone changes nothing and answers no one.
    std::function<void (std::optional<juce::File>)> late;
    // This chooser only keeps the callback, so the test decides when the dialog closes.
    editor->setFolderChooser ([&] (const juce::File&, auto done) { late = std::move (done); });
    page.callNativeFunction ("chooseLibraryFolder", {});
    ASSERT_TRUE (late != nullptr);
    editor.reset();
    // Answers with a folder that does exist, so the library stays the same because the editor is
    // gone and not because the answer is unusable.
    late (root);
    EXPECT_EQ (processor.getContentProvider().getLibraryPath(), chosen.getFullPathName().toStdString());
}

/** The payload of the last "libraryChanged" event the page heard, or void. */
static juce::var lastLibraryChange (const StandInBrowser& page)
{
    // A void value gives an empty string for any property, and 0 as a number, so callers can poll
    // this before the first event has come.
    const auto events = page.getEmittedEvents ("libraryChanged");
    return events.empty() ? juce::var() : events.back().payload;
}

TEST_F (EditorTest, ThePageHearsWhereTheIndexingStandsAndAsksForARescan)
{
    const auto root = testing_utilities::freshFolder ("library status");
    const auto missing = root.getChildFile ("Gone");
    processor.setLibraryFolder (missing.getFullPathName().toStdString());
    auto& page = openInWindow();

    // A folder that is not there: the page hears why, and the route says the same.
    ASSERT_TRUE (pumpUntil ([&] { return lastLibraryChange (page)["state"].toString() == "failed"; }));
    EXPECT_EQ (lastLibraryChange (page)["reason"].toString(), "missing");
    EXPECT_EQ (lastLibraryChange (page)["libraryPath"].toString(), missing.getFullPathName());
    // Compared as text, so the route and the event have to agree in every field and not just in
    // the state.
    EXPECT_EQ (juce::JSON::toString (jsonOf (page.requestResource ("/api/library-status.json"))),
               juce::JSON::toString (lastLibraryChange (page)));

    // Another folder: the page hears of it without asking, with the packs the index found.
    const auto library = root.getChildFile ("Packs");
    // The packs are written before the folder is set, so the first index of it finds them all.
    ASSERT_TRUE (lumbra::writeDemoLibrary (library));
    processor.setLibraryFolder (library.getFullPathName().toStdString());
    ASSERT_TRUE (pumpUntil ([&] { return lastLibraryChange (page)["state"].toString() == "ready"; }));
    const auto ready = lastLibraryChange (page);
    EXPECT_EQ (ready["libraryPath"].toString(), library.getFullPathName());
    // The reason belongs to a failure, and must not be left over from the missing folder.
    EXPECT_FALSE (ready.hasProperty ("reason"));
    const auto packs = jsonOf (page.requestResource ("/api/library.json"))["packs"];
    ASSERT_GT (packs.size(), 0);
    EXPECT_EQ ((int) ready["packsFound"], packs.size());

    // A pack added while the editor is open shows after the page asks for a rescan: a new
    // revision, one more pack, and the library route serves it.
    const auto newPack = library.getChildFile ("Solar Flare_Dm_145_1_0");
    ASSERT_TRUE (newPack.getChildFile ("Solar Flare_Dm_145_1_0_alc").createDirectory());
    ASSERT_TRUE (
        newPack.getChildFile ("Solar Flare_Dm_145_1_0_alc/Pad_Warm_Dm_145_Serum.alc").replaceWithText ("alc clip"));
    page.emitEventFromPage ("rescanLibrary", juce::var (new juce::DynamicObject()));
    // The revision is waited for first. The last event already says "ready", so waiting for the
    // state alone would end at once, with the old index.
    ASSERT_TRUE (pumpUntil ([&] { return (int) lastLibraryChange (page)["revision"] > (int) ready["revision"]; }));
    ASSERT_TRUE (pumpUntil ([&] { return lastLibraryChange (page)["state"].toString() == "ready"; }));
    // One rescan counts as one revision, however many events it sends on the way.
    EXPECT_EQ ((int) lastLibraryChange (page)["revision"], (int) ready["revision"] + 1);
    EXPECT_EQ ((int) lastLibraryChange (page)["packsFound"], packs.size() + 1);
    EXPECT_EQ (jsonOf (page.requestResource ("/api/library.json"))["packs"].size(), packs.size() + 1);

    // Nothing new: no event at all.
    pumpFor (300);
    // The count is taken after a quiet spell and compared after another, so a tick that repeated
    // an unchanged status would show.
    const auto heard = page.getEmittedEvents ("libraryChanged").size();
    pumpFor (300);
    EXPECT_EQ (page.getEmittedEvents ("libraryChanged").size(), heard);
}

TEST_F (EditorTest, SoundFromTheHostIsToldToThePageOnce)
{
    auto& page = openInWindow();
    // Fills both channels with samples that alternate between peak and -peak, so every sample has
    // the given level. With a peak of 0 the host is running but silent.
    const auto feed = [this] (float peak, int blocks)
    {
        juce::MidiBuffer midi;
        for (int i = 0; i < blocks; ++i)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            for (int channel = 0; channel < 2; ++channel)
                for (int sample = 0; sample < 512; ++sample)
                    buffer.setSample (channel, sample, (sample % 2 == 0 ? peak : -peak));
            processor.processBlock (buffer, midi);
        }
    };

    // 20 blocks are about 232 ms of silence, which must not count as sound.
    feed (0.0f, 20);
    pumpFor (150);
    EXPECT_TRUE (page.getEmittedEvents ("inputReplaced").empty());

    feed (0.5f, 20);
    pumpFor (150);
    // The sound goes on after a tick has had time to report it, so a notice sent for each loud
    // spell would be counted twice.
    feed (0.5f, 20);
    pumpFor (150);
    const auto told = page.getEmittedEvents ("inputReplaced");
    ASSERT_EQ (told.size(), 1u);
    EXPECT_TRUE (told.front().payload.isVoid());
}

TEST_F (EditorTest, SoundFromTheHostWhileNoPageIsOpenIsToldToTheNextPage)
{
    // The host plays through the track before the producer opens the plug-in's window.
    juce::MidiBuffer midi;
    for (int i = 0; i < 20; ++i)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        // Only the left channel carries sound, which has to be enough for the notice.
        for (int sample = 0; sample < 512; ++sample)
            buffer.setSample (0, sample, 0.5f);
        processor.processBlock (buffer, midi);
    }

    auto& page = openInWindow();
    pumpFor (200);
    // The blocks were rendered before there was a browser, so the notice has waited for the page
    // and is then given once.
    EXPECT_EQ (page.getEmittedEvents ("inputReplaced").size(), 1u);
}

TEST_F (EditorTest, PlaysOnlyRendersTheLibraryLists)
{
    auto& page = openInWindow();

    // Playable audio inside a listed pack, but not in its render folder, so being under the
    // library folder is not enough.
    const auto unlisted = audio_fixtures::writeOgg (library.getChildFile ("Night_Am_120_1_0/loose_120.ogg"),
                                                    audio_fixtures::makeTone (2, 44100, 44100.0), 44100.0);
    page.emitEventFromPage ("playElement",
                            makeObject ({{"renders", makeObject ({{"120", unlisted.getFullPathName()}})}}));
    pumpFor (300);
    EXPECT_FALSE (processor.getPreviewController().isPlaying());

    // A listed render still plays afterwards, which shows that the silence before it was a refusal
    // and not a preview that cannot play.
    playUntilAudible (page);
    EXPECT_GT (lastMagnitude, 0.01f);
}

TEST (EditorFileDrop, AcceptsWavAndAifNamesOnly)
{
    LumbraProcessor processor;
    LumbraEditor editor (processor);
    // One suitable file among several is enough, and the case of the extension does not matter.
    EXPECT_TRUE (editor.isInterestedInFileDrag ({"/x/a.txt", "/x/Loop.WAV"}));
    EXPECT_TRUE (editor.isInterestedInFileDrag ({"/x/b.aif"}));
    // ".aiff" is refused although ".aif" is accepted, so the whole extension is compared and not
    // just its beginning.
    EXPECT_FALSE (editor.isInterestedInFileDrag ({"/x/b.aiff", "/x/c.ogg"}));
    EXPECT_FALSE (editor.isInterestedInFileDrag ({}));
}
