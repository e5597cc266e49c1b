#include "plugin/LumbraProcessor.h"
#include "support/DiagnosticLog.h"
#include "tests/TestUtilities.h"
#include "tests/editor/EditorSession.h"
#include "tests/engine/AudioFixtures.h"
#include "tests/webview/XTestHost.h"
#include "webview/StandInBrowser.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <glib.h>

#include <array>
#include <cstdlib>
#include <optional>

/** A clip dragged out of the editor the way a producer does it: the mouse button goes down over
    the page, the page asks for the drag, the pointer travels to another application's window
    and the button comes up there. The other application is a small XDND drop target on its own
    X connection; the mouse is the X server's, moved through XTest.
*/
namespace
{
using testing_utilities::loggedText;
using testing_utilities::makeObject;
using web::StandInBrowser;

/** Where each message first appears in the log after `from`, in order; -1 from the first one
    missing on.
*/
std::vector<int> positionsInLog (const juce::String& text, const juce::StringArray& messages, int from = 0)
{
    std::vector<int> positions;
    for (const auto& message : messages)
    {
        const auto at = from < 0 ? -1 : text.indexOf (from, message);
        positions.push_back (at);
        from = at < 0 ? -1 : at + message.length();
    }
    return positions;
}

/** The paths a dropped "text/uri-list" names, read as GTK hosts (Ardour among them) read them:
    GLib splits the list and decodes each file URI. Nothing when GLib refuses any of them.
*/
std::optional<std::vector<std::string>> pathsGtkHostsRead (const std::string& uriList)
{
    std::vector<std::string> paths;
    gchar** uris = g_uri_list_extract_uris (uriList.c_str());
    bool allRead = true;
    for (auto** uri = uris; *uri != nullptr; ++uri)
    {
        GError* error = nullptr;
        gchar* path = g_filename_from_uri (*uri, nullptr, &error);
        if (path == nullptr)
        {
            ADD_FAILURE() << "GLib refuses " << *uri << ": " << error->message;
            g_error_free (error);
            allRead = false;
            continue;
        }
        paths.emplace_back (path);
        g_free (path);
    }
    g_strfreev (uris);
    return allRead ? std::optional (paths) : std::nullopt;
}

/** Another application's window that accepts file drops, as XDND version 5 describes it: it
    accepts every position with the copy action, and on a drop reads the dragged data as
    "text/uri-list" from the source's selection, then tells the source it has finished.
    Single-threaded: the test calls pump() from its own loop.
*/
class XdndDropTarget
{
public:
    XdndDropTarget (int x, int y, int width, int height)
        : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;

        xdndAware = atom ("XdndAware");
        xdndEnter = atom ("XdndEnter");
        xdndPosition = atom ("XdndPosition");
        xdndStatus = atom ("XdndStatus");
        xdndLeave = atom ("XdndLeave");
        xdndDrop = atom ("XdndDrop");
        xdndFinished = atom ("XdndFinished");
        xdndSelection = atom ("XdndSelection");
        xdndActionCopy = atom ("XdndActionCopy");
        uriList = atom ("text/uri-list");
        dropProperty = atom ("VORLA_DROP");

        window = XCreateSimpleWindow (display, DefaultRootWindow (display), x, y, (unsigned) width, (unsigned) height,
                                      0, 0, 0);
        const long version = 5;
        XChangeProperty (display, window, xdndAware, XA_ATOM, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (&version), 1);
        XMapWindow (display, window);
        XSync (display, False);
    }

    ~XdndDropTarget()
    {
        if (display == nullptr)
            return;
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    bool isOpen() const { return display != nullptr; }

    /** Answers what the X server has queued for this window. */
    void pump()
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            if (event.type == ClientMessage)
                handleClientMessage (event.xclient);
            else if (event.type == SelectionNotify)
                handleSelection (event.xselection);
        }
    }

    // The pointer and its first button, as the X server's own input (XTest).
    void movePointerTo (int x, int y)
    {
        XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
        XSync (display, False);
    }

    void setButton (bool isDown)
    {
        XTestFakeButtonEvent (display, 1, isDown ? True : False, CurrentTime);
        XSync (display, False);
    }

    /** True when another client holds the pointer grab. */
    bool isPointerGrabbedElsewhere()
    {
        const auto result = XGrabPointer (display, window, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                                          None, CurrentTime);
        if (result == GrabSuccess)
            XUngrabPointer (display, CurrentTime);
        XSync (display, False);
        return result == AlreadyGrabbed;
    }

    int enters = 0, positions = 0, leaves = 0, drops = 0;
    Atom lastRequestedAction = None;
    std::vector<Atom> offeredTypes;
    std::optional<std::string> droppedData;
    bool finishedSent = false;
    bool answersDrops = true;

    Atom xdndActionCopy = None, uriList = None;

private:
    Atom atom (const char* name) { return XInternAtom (display, name, False); }

    void handleClientMessage (const XClientMessageEvent& message)
    {
        const auto source = (Window) message.data.l[0];
        if (message.message_type == xdndEnter)
        {
            ++enters;
            offeredTypes.clear();
            for (int i = 2; i < 5; ++i)
                if (message.data.l[i] != None)
                    offeredTypes.push_back ((Atom) message.data.l[i]);
        }
        else if (message.message_type == xdndPosition)
        {
            ++positions;
            lastRequestedAction = (Atom) message.data.l[4];
            // Accept, keep sending positions, and take a copy.
            send (source, xdndStatus, {(long) window, 1 | 2, 0, 0, (long) xdndActionCopy});
        }
        else if (message.message_type == xdndLeave)
        {
            ++leaves;
        }
        else if (message.message_type == xdndDrop)
        {
            ++drops;
            dropSource = source;
            XConvertSelection (display, xdndSelection, uriList, dropProperty, window, (Time) message.data.l[2]);
            XFlush (display);
        }
    }

    void handleSelection (const XSelectionEvent& selection)
    {
        if (selection.property != None)
        {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, bytesLeft = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty (display, window, dropProperty, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                                    &items, &bytesLeft, &data) == Success &&
                data != nullptr)
            {
                droppedData = std::string (reinterpret_cast<const char*> (data), items * (unsigned long) format / 8);
                XFree (data);
            }
        }

        // A host that imports the file and never says so.
        if (! answersDrops)
            return;

        const long accepted = droppedData.has_value() ? 1 : 0;
        send (dropSource, xdndFinished, {(long) window, accepted, accepted ? (long) xdndActionCopy : 0, 0, 0});
        finishedSent = true;
    }

    void send (Window to, Atom type, std::array<long, 5> data)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = to;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        for (size_t i = 0; i < data.size(); ++i)
            event.xclient.data.l[i] = data[i];
        XSendEvent (display, to, False, NoEventMask, &event);
        XFlush (display);
    }

    Display* display = nullptr;
    Window window = 0, dropSource = 0;
    Atom xdndAware = None, xdndEnter = None, xdndPosition = None, xdndStatus = None, xdndLeave = None, xdndDrop = None,
         xdndFinished = None, xdndSelection = None, dropProperty = None;
};

struct DragEndToEnd : ::testing::Test
{
    static void SetUpTestSuite() { ASSERT_TRUE (x_test_host::prepare()) << "needs an X display (run-with-xvfb.sh)"; }

    void SetUp() override
    {
        // A library with one element: its clip and a render of it. The pack lies on another
        // disk and is linked into the library, as producers keep big packs: the library lists
        // its files by their paths through the link, and those are what the page sends.
        library = testing_utilities::freshFolder ("DragLibrary");
        const juce::String id = "Night Pack_Am_120_1_0";
        // The element's name holds what a URI must escape: a space, "#" and "%".
        const juce::String element = "Bass_Round Sub #2 100%";
        const auto elsewhere = testing_utilities::freshFolder ("Other Disk").getChildFile (id);
        elsewhere.getChildFile (id + "_alc").createDirectory();
        elsewhere.getChildFile (id + "_Render").createDirectory();
        elsewhere.getChildFile (id + "_alc/" + element + ".alc").replaceWithText ("clip");
        audio_fixtures::writeOgg (elsewhere.getChildFile (id + "_Render/" + element + "_120.ogg"),
                                  audio_fixtures::makeTone (2, 44100, 44100.0), 44100.0);
        ASSERT_TRUE (elsewhere.createSymbolicLink (library.getChildFile (id), true));
        clip = library.getChildFile (id + "/" + id + "_alc/" + element + ".alc");
        render = library.getChildFile (id + "/" + id + "_Render/" + element + "_120.ogg");

        // The project names that library; the editor's browser is a stand-in.
        session = std::make_unique<EditorSession> (library);
        ASSERT_TRUE (runUntil ([this] { return StandInBrowser::findIn (*session->editor) != nullptr; }));
        page = StandInBrowser::findIn (*session->editor);

        ASSERT_TRUE (target.isOpen());
        // Park the pointer on the editor, as a user about to pick an element.
        target.movePointerTo (200, 300);
        runFor (50);
    }

    void TearDown() override
    {
        target.setButton (false);
        session->editor.reset();
    }

    /** Plays the host's part: real-time blocks of audio, the message loop, and the other
        application answering its X events.
    */
    float hostRunsFor (int ms)
    {
        float loudest = 0.0f;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        do
            loudest = std::max (loudest, oneBlock());
        while (juce::Time::getMillisecondCounter() < end);
        return loudest;
    }

    void runFor (int ms) { hostRunsFor (ms); }

    bool runUntil (const std::function<bool()>& done, int timeoutMs = 3000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! done() && juce::Time::getMillisecondCounter() < end)
            oneBlock();
        return done();
    }

    float oneBlock()
    {
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear(); // a track of its own: the host feeds silence
        session->processor.processBlock (buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (11);
        target.pump();
        return buffer.getMagnitude (0, 512);
    }

    void startPreview()
    {
        page->emitEventFromPage ("playElement",
                                 makeObject ({{"renders", makeObject ({{"120", render.getFullPathName()}})}}));
        ASSERT_TRUE (runUntil ([this] { return session->processor.getPreviewController().isPlaying(); }));
        ASSERT_GT (hostRunsFor (200), 0.01f) << "the preview is audible before the drag";
    }

    /** Button down over the page, then the page's "startDrag", as its dragstart handler sends it. */
    void pressAndStartDrag() { pressAndStartDrag (makeObject ({{"alcPath", clip.getFullPathName()}})); }

    void pressAndStartDrag (const juce::var& payload)
    {
        target.setButton (true);
        ASSERT_TRUE (runUntil ([] { return juce::ModifierKeys::currentModifiers.isLeftButtonDown(); }))
            << "the editor saw the button go down";
        logBeforeDrag = loggedText().length();
        page->emitEventFromPage ("startDrag", payload);
        EXPECT_TRUE (target.isPointerGrabbedElsewhere()) << "the drag holds the pointer";
    }

    /** Moves the pointer in small steps, as a hand does, answering events on the way. */
    void dragPointerTo (int x, int y)
    {
        const juce::Point<int> from (200, 300);
        constexpr int steps = 12;
        for (int i = 1; i <= steps; ++i)
        {
            target.movePointerTo (from.x + (x - from.x) * i / steps, from.y + (y - from.y) * i / steps);
            runFor (20);
        }
    }

    bool previewStopsSilently()
    {
        if (! runUntil ([this] { return ! session->processor.getPreviewController().isPlaying(); }))
            return false;
        return hostRunsFor (100) == 0.0f;
    }

    juce::String logSinceDrag() { return loggedText().substring (logBeforeDrag); }

    /** Drags to the other application and drops there; what GLib reads of the drop. */
    std::optional<std::vector<std::string>> dropOnTheOtherApplication()
    {
        dragPointerTo (750, 350);
        target.setButton (false);
        if (! runUntil ([this] { return target.finishedSent; }) || ! target.droppedData.has_value())
            return std::nullopt;
        return pathsGtkHostsRead (*target.droppedData);
    }

    /** The page's "prepareDragAudio" for the element, answered once the file is ready. */
    juce::var prepareDragAudio()
    {
        const auto id = page->callNativeFunction (
            "prepareDragAudio", {makeObject ({{"renders", makeObject ({{"120", render.getFullPathName()}})},
                                              {"name", "Night Pack - Bass Round Sub #2"}})});
        runUntil ([this, id] { return page->getNativeFunctionResult (id).has_value(); }, 20000);
        return page->getNativeFunctionResult (id).value_or (juce::var());
    }

    static constexpr const char* completionLine = "[DRAG] completionCallback fired (preview stopped)";

    web::StandInBrowser::ScopedEnable standIn;
    juce::File library, clip, render;
    std::unique_ptr<EditorSession> session;
    StandInBrowser* page = nullptr;
    XdndDropTarget target {600, 200, 300, 300};
    int logBeforeDrag = 0;
};
} // namespace

TEST_F (DragEndToEnd, DroppingOnAnotherApplicationDeliversTheClipUriAndStopsThePreview)
{
    startPreview();
    pressAndStartDrag();

    const auto path = clip.getFullPathName();
    const auto beforeDrop = positionsInLog (
        logSinceDrag(), {"[DRAG] start: " + path + "\n",
                         "[DRAG] pre-drag: hasKeyboardFocus=", "[DRAG] calling performExternalDragDropOfFiles",
                         "[DRAG] performExternalDragDropOfFiles returned, "
                         "post-drag: hasKeyboardFocus="});
    EXPECT_GE (beforeDrop.back(), 0) << "the four lines in order, before any drop:\n" << logSinceDrag();

    dragPointerTo (750, 350);
    ASSERT_GE (target.enters, 1) << "the drag entered the other window";
    ASSERT_GE (target.positions, 1);
    EXPECT_EQ (target.lastRequestedAction, target.xdndActionCopy) << "a copy, never a move";
    EXPECT_NE (std::find (target.offeredTypes.begin(), target.offeredTypes.end(), target.uriList),
               target.offeredTypes.end())
        << "offered as a file list";
    EXPECT_FALSE (logSinceDrag().contains (completionLine)) << "nothing ends while the button is held";
    EXPECT_TRUE (session->processor.getPreviewController().isPlaying());

    target.setButton (false);
    ASSERT_TRUE (runUntil ([this] { return target.finishedSent; }));
    ASSERT_EQ (target.drops, 1);
    ASSERT_TRUE (target.droppedData.has_value());
    // One URI, no line break after it, naming the clip's exact bytes.
    EXPECT_EQ (target.droppedData->find_first_of ("\r\n"), std::string::npos) << *target.droppedData;
    EXPECT_EQ (pathsGtkHostsRead (*target.droppedData), std::vector {path.toStdString()}) << *target.droppedData;

    ASSERT_TRUE (runUntil ([this] { return logSinceDrag().contains (completionLine); }));
    const auto all = positionsInLog (
        logSinceDrag(), {"[DRAG] start: ", "[DRAG] pre-drag: ", "[DRAG] calling performExternalDragDropOfFiles",
                         "[DRAG] performExternalDragDropOfFiles returned, post-drag: ", completionLine});
    EXPECT_GE (all.back(), 0) << logSinceDrag();
    EXPECT_TRUE (previewStopsSilently()) << "the preview fades out once the drop is done";
    EXPECT_FALSE (target.isPointerGrabbedElsewhere()) << "the pointer is free again";
}

TEST_F (DragEndToEnd, ADropTheOtherApplicationNeverAnswersDoesNotHoldUpTheNextDrag)
{
    // Some hosts take the file and never say they have finished with the drop (Ardour, now and
    // then): JUCE goes on counting that drag as under way, and refuses every drag after it.
    target.answersDrops = false;
    startPreview();
    pressAndStartDrag();
    dragPointerTo (750, 350);
    target.setButton (false);
    ASSERT_TRUE (runUntil ([this] { return target.droppedData.has_value(); })) << logSinceDrag();
    runFor (300);
    EXPECT_FALSE (target.finishedSent);
    EXPECT_FALSE (logSinceDrag().contains (completionLine)) << "JUCE still waits for the answer";

    // The next drag starts all the same: the unanswered one is ended, its completion heard (the
    // preview stops, as after any drag), and the new one tried again.
    target.answersDrops = true;
    target.droppedData.reset();
    target.movePointerTo (200, 300);
    runFor (50);
    target.setButton (true);
    ASSERT_TRUE (runUntil ([] { return juce::ModifierKeys::currentModifiers.isLeftButtonDown(); }));
    logBeforeDrag = loggedText().length();
    page->emitEventFromPage ("startDrag", makeObject ({{"alcPath", clip.getFullPathName()}}));
    const auto endedThenTriedAgain = [this]
    {
        return positionsInLog (logSinceDrag(), {"[DRAG] the last drop was never answered: ending that drag",
                                                completionLine, "[DRAG] calling performExternalDragDropOfFiles"})
                   .back() >= 0;
    };
    ASSERT_TRUE (runUntil (endedThenTriedAgain)) << logSinceDrag();
    ASSERT_TRUE (runUntil ([this] { return target.isPointerGrabbedElsewhere(); })) << logSinceDrag();
    EXPECT_FALSE (logSinceDrag().contains ("[DRAG] the system refused to start the drag"));
    EXPECT_TRUE (previewStopsSilently());

    const auto dropped = dropOnTheOtherApplication();
    ASSERT_TRUE (dropped.has_value()) << logSinceDrag();
    EXPECT_EQ (*dropped, std::vector {clip.getFullPathName().toStdString()});
    EXPECT_EQ (target.drops, 2);
}

TEST_F (DragEndToEnd, ReleasingOverNoDropTargetCancelsTheDragAndStillStopsThePreview)
{
    startPreview();
    pressAndStartDrag();

    // Out of the editor onto the bare desktop, which takes no drops.
    dragPointerTo (300, 740);
    EXPECT_TRUE (session->processor.getPreviewController().isPlaying());
    target.setButton (false);

    ASSERT_TRUE (runUntil ([this] { return logSinceDrag().contains (completionLine); }));
    EXPECT_EQ (target.drops, 0);
    EXPECT_FALSE (target.droppedData.has_value());
    EXPECT_TRUE (previewStopsSilently());
    EXPECT_FALSE (target.isPointerGrabbedElsewhere());
}

TEST_F (DragEndToEnd, ClosingTheEditorDuringADragFreesThePointerAndLeavesTheProcessorWorking)
{
    startPreview();
    pressAndStartDrag();
    dragPointerTo (750, 350);
    ASSERT_GE (target.enters, 1);

    session->editor.reset();
    runFor (50);
    EXPECT_FALSE (target.isPointerGrabbedElsewhere()) << "the drag went with its window";
    target.setButton (false);
    runFor (200);

    EXPECT_EQ (target.drops, 0);
    // JUCE 7 drops the completion with the window, so the preview goes on; had it run, it must
    // have reached the processor, which outlives the editor.
    if (logSinceDrag().contains (completionLine))
        EXPECT_TRUE (previewStopsSilently());
    else
        EXPECT_GT (hostRunsFor (100), 0.01f) << "the processor still plays after the editor went";
}

TEST_F (DragEndToEnd, ARenderChipDraggedOutDeliversTheRenderUri)
{
    startPreview();
    pressAndStartDrag (makeObject ({{"renderPath", render.getFullPathName()}}));
    EXPECT_TRUE (logSinceDrag().contains ("[DRAG] start: " + render.getFullPathName() + "\n")) << logSinceDrag();

    EXPECT_EQ (dropOnTheOtherApplication(), std::vector {render.getFullPathName().toStdString()});
    EXPECT_EQ (target.drops, 1);
    ASSERT_TRUE (runUntil ([this] { return logSinceDrag().contains (completionLine); }));
    EXPECT_TRUE (previewStopsSilently());
}

TEST_F (DragEndToEnd, TheLoopAsItSoundsIsDraggedOutAsAWavFromTheUsersCache)
{
    startPreview();

    const auto answer = prepareDragAudio();
    ASSERT_TRUE (static_cast<bool> (answer["ready"])) << juce::JSON::toString (answer);
    const auto wav = juce::File (answer["path"].toString());
    EXPECT_EQ (wav.getFileName(), "Night Pack - Bass Round Sub #2 120 BPM.wav");
    const auto cache = juce::File (juce::String::fromUTF8 (std::getenv ("XDG_CACHE_HOME")))
                           .getChildFile ("VorlaPluginBeta/drag-audio");
    EXPECT_TRUE (wav.isAChildOf (cache)) << wav.getFullPathName();
    double rate = 0.0;
    EXPECT_EQ (audio_fixtures::readAudio (wav, rate).getNumSamples(), 705600) << "32 beats at 120 BPM, 44.1 kHz";
    EXPECT_TRUE (session->processor.getPreviewController().isPlaying()) << "preparing leaves the preview alone";

    pressAndStartDrag (makeObject ({{"dragAudioPath", answer["path"]}}));
    EXPECT_EQ (dropOnTheOtherApplication(), std::vector {wav.getFullPathName().toStdString()});
    ASSERT_TRUE (runUntil ([this] { return logSinceDrag().contains (completionLine); }));
}

TEST_F (DragEndToEnd, ClosingTheEditorWhilePreparingDragAudioDropsTheAnswerAndLeavesTheProcessorWorking)
{
    startPreview();
    page->callNativeFunction ("prepareDragAudio",
                              {makeObject ({{"renders", makeObject ({{"120", render.getFullPathName()}})}})});
    session->editor.reset();
    EXPECT_GT (hostRunsFor (500), 0.01f) << "the processor still plays after the editor went";
}

TEST_F (DragEndToEnd, PathsTheLibraryDoesNotListOrThisPageDidNotPrepareAreRefused)
{
    const auto unlisted = render.getSiblingFile ("Unlisted_120.ogg");
    ASSERT_TRUE (render.copyFileTo (unlisted));
    const auto elsewhere = testing_utilities::freshFolder ("Elsewhere").getChildFile ("Loop 120 BPM.wav");
    elsewhere.replaceWithText ("audio");

    for (const auto& payload : {makeObject ({{"renderPath", unlisted.getFullPathName()}}),
                                makeObject ({{"renderPath", clip.getFullPathName()}}),
                                makeObject ({{"dragAudioPath", elsewhere.getFullPathName()}})})
    {
        const auto named = payload.getDynamicObject()->getProperties().getValueAt (0).toString();
        logBeforeDrag = loggedText().length();
        page->emitEventFromPage ("startDrag", payload);
        runFor (50);
        EXPECT_TRUE (logSinceDrag().contains ("[DRAG] file not found: " + named)) << logSinceDrag();
        EXPECT_FALSE (logSinceDrag().contains ("[DRAG] calling performExternalDragDropOfFiles")) << named;
        EXPECT_FALSE (target.isPointerGrabbedElsewhere());
    }

    // Nothing listed to bounce: the page learns why.
    const auto id = page->callNativeFunction (
        "prepareDragAudio", {makeObject ({{"renders", makeObject ({{"120", unlisted.getFullPathName()}})}})});
    ASSERT_TRUE (runUntil ([this, id] { return page->getNativeFunctionResult (id).has_value(); }));
    const auto answer = *page->getNativeFunctionResult (id);
    EXPECT_FALSE (static_cast<bool> (answer["ready"]));
    EXPECT_EQ (answer["reason"].toString(), "noRender");
    EXPECT_TRUE (answer["message"].toString().isNotEmpty());
}

/** The same gesture in the real page, in the real browser: the press lands in the browser's own
    window, which takes the pointer, so the editor has the browser let go before the drag starts.
*/
struct RealPageDrag : ::testing::Test
{
    static void SetUpTestSuite() { ASSERT_TRUE (x_test_host::prepare()) << "needs an X display (run-with-xvfb.sh)"; }

    void SetUp() override
    {
        session = openDemoLibrarySession();
        ASSERT_NE (session, nullptr);
        ASSERT_TRUE (target.isOpen());
    }

    void TearDown() override
    {
        target.setButton (false);
        session.reset();
    }

    void runFor (int ms)
    {
        juce::MidiBuffer midi;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        do
        {
            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear(); // a track of its own: the host feeds silence
            session->processor.processBlock (buffer, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (11);
            target.pump();
        } while (juce::Time::getMillisecondCounter() < end);
    }

    void clickAt (int x, int y)
    {
        target.movePointerTo (x, y);
        runFor (30);
        target.setButton (true);
        runFor (30);
        target.setButton (false);
    }

    std::unique_ptr<EditorSession> session;
    XdndDropTarget target {600, 200, 300, 300};
};

TEST_F (RealPageDrag, AnElementDraggedOutOfThePageReachesAnotherApplication)
{
    runFor (4000); // the browser starts and the page reads the library

    // The browser keeps its data in the user's own cache folder, not in a shared one.
    const auto data =
        juce::File (juce::String::fromUTF8 (std::getenv ("XDG_CACHE_HOME"))).getChildFile ("VorlaPluginBeta/webview");
    EXPECT_TRUE (data.getChildFile ("cache/WebKitCache").isDirectory()) << "the real browser's cache is elsewhere";

    // Open the first pack, press on its first element and pull it out of the editor. A hand
    // waits for the drag to pick up before it travels; a loaded machine may take a while.
    const auto deadline = juce::Time::getMillisecondCounter() + 45000;
    while (target.drops == 0 && juce::Time::getMillisecondCounter() < deadline)
    {
        clickAt (94, 140);
        runFor (800);
        const auto logBeforePress = loggedText().length();
        target.movePointerTo (150, 201);
        runFor (50);
        target.setButton (true);
        for (int i = 1; i <= 5; ++i)
        {
            target.movePointerTo (150 + 8 * i, 201);
            runFor (40);
        }
        const auto pickedUp = juce::Time::getMillisecondCounter() + 3000;
        while (! loggedText().substring (logBeforePress).contains ("[DRAG] calling performExternalDragDropOfFiles") &&
               juce::Time::getMillisecondCounter() < pickedUp)
            runFor (20);
        for (int i = 1; i <= 20; ++i)
        {
            target.movePointerTo (190 + (750 - 190) * i / 20, 201 + (350 - 201) * i / 20);
            runFor (40);
        }
        target.setButton (false);
        runFor (800);
        // A page still reading its library when the press came shows the pack grid, where the
        // browser drags a cover picture instead: that press missed, so try again.
        if (target.drops > 0 && target.droppedData.has_value() && target.droppedData->rfind ("juce://", 0) == 0)
        {
            target.drops = 0;
            target.droppedData.reset();
        }
    }

    ASSERT_EQ (target.drops, 1) << loggedText();
    ASSERT_TRUE (target.droppedData.has_value());
    const auto paths = pathsGtkHostsRead (*target.droppedData);
    ASSERT_TRUE (paths.has_value() && paths->size() == 1) << *target.droppedData;
    const auto dropped = juce::String::fromUTF8 (paths->front().c_str());
    EXPECT_TRUE (juce::File (dropped).existsAsFile()) << dropped;
    EXPECT_TRUE (dropped.startsWith (session->library.getFullPathName())) << dropped;
    EXPECT_TRUE (dropped.endsWith (".alc")) << dropped;
    EXPECT_TRUE (loggedText().contains ("[DRAG] completionCallback fired (preview stopped)"));
    EXPECT_FALSE (loggedText().contains ("[DRAG] the system refused to start the drag"));

    // The drag took the button's release away from the page; the producer's very next press
    // must still play the element, not be swallowed as the end of a press the page saw begin.
    runFor (1000);
    auto& controller = session->processor.getPreviewController();
    ASSERT_FALSE (controller.isPlaying());
    clickAt (150, 201);
    const auto playDeadline = juce::Time::getMillisecondCounter() + 10000;
    while (! controller.isPlaying() && juce::Time::getMillisecondCounter() < playDeadline)
        runFor (50);
    EXPECT_TRUE (controller.isPlaying()) << "the first press after the drag was lost";
}
