/*
 * Runs the real browser component on an X display and checks what reaches the page, the screen and
 * the helper process. The tests that load a page put the component into a TestWindow, serve
 * generated pages through a resource provider and pump the message loop until the page's events
 * set local flags or reports. One test leaves the component out and speaks to the helper over a
 * socket pair. x_test_host::prepare() has to come first in each test, before a window or an X
 * connection exists. Screen checks rely on the window lying at 0, 0, so that window and screen
 * coordinates are the same.
 */
#include "tests/webview/WebViewTestPages.h"
#include "tests/webview/XTestHost.h"

#include "webview/WebBrowserComponent.h"
#include "webview/linux/ChannelFrames.h"
#include "webview/linux/HelperBrowser.h"

#include "support/DiagnosticLog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/TestUtilities.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <iostream>
#include <map>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn is handed this environment, so the helper started by hand sees the same DISPLAY as
// the test.
extern char** environ;

#ifndef VORLA_BUILD_DIR
#error "VORLA_BUILD_DIR must name the build folder"
#endif

namespace
{
using testing_utilities::loggedText;
using testing_utilities::pumpUntil;

using namespace webview_test_pages;

/** A desktop window at the screen's top-left corner that hosts the real browser. */
struct TestWindow : juce::Component
{
    // An opaque component promises to fill its whole area, which paint() does; without that
    // promise kept, stale pixels could show through.
    TestWindow()
    {
        setOpaque (true);
        setBounds (0, 0, 640, 480);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    ~TestWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff151517)); }

    void resized() override
    {
        // Runs only when the window itself changes size, so a test may give the browser smaller
        // bounds afterwards and they stay.
        for (auto* child : getChildren())
            child->setBounds (getLocalBounds());
    }
};

/** Saves the whole screen under the build folder until the pixel in the window's middle has
    the colour (painting lags on a busy machine), or 15 s have passed.
*/
bool screenshotShows (const juce::String& name, juce::uint32 argb)
{
    const auto screenshot = juce::File (VORLA_BUILD_DIR).getChildFile (name);
    juce::uint32 seen = 0;
    // Each try takes a new picture. The old file goes first, so that a failed capture cannot be
    // judged by the picture of the try before.
    const auto shows = [&]
    {
        screenshot.deleteFile();
        juce::ChildProcess importer;
        // The call blocks while the capture runs, up to 20 s, so one slow try can by itself
        // outlast the 15 s limit below.
        if (! importer.start (juce::StringArray {"/usr/bin/import", "-window", "root", screenshot.getFullPathName()}) ||
            ! importer.waitForProcessToFinish (20000))
            return false;
        const auto image = juce::ImageFileFormat::loadFrom (screenshot);
        // The window is 640 by 480 at the origin, so its middle is also screen pixel 320, 240. An
        // unreadable picture gives 0, whose alpha of zero matches no opaque colour.
        seen = image.isValid() ? image.getPixelAt (320, 240).getARGB() : 0;
        return seen == argb;
    };
    const auto result = pumpUntil (shows, 15000);
    if (! result)
        ADD_FAILURE() << name << ": pixel " << juce::String::toHexString ((int) seen) << " instead of "
                      << juce::String::toHexString ((int) argb);
    return result;
}

/** The browser helper this process started. */
pid_t findHelperProcess()
{
    // Linux cuts a process name to 15 characters in the status file, hence the shortened name
    // here. The parent's id is compared too, so that a helper of another test program running at
    // the same time is not taken. Folders without a status file read as empty text and drop out.
    // The folder's own name is the process id; -1 means no match.
    for (const auto& entry :
         juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto status = entry.getFile().getChildFile ("status").loadFileAsString();
        if (status.contains ("vorla-webview-h") &&
            status.fromFirstOccurrenceOf ("PPid:", false, false).trim().getIntValue() == static_cast<int> (::getpid()))
            return static_cast<pid_t> (entry.getFile().getFileName().getIntValue());
    }
    return -1;
}

// Each part can break a careless encoder: quotes and backslashes end or escape a string, U+2028
// and U+2029 once counted as line ends in JavaScript strings, a closing script tag ends an inline
// script, and the last symbol needs two UTF-16 units.
const juce::String trickyText =
    juce::String::fromUTF8 ("quote \" backslash \\ line\xe2\x80\xa8para\xe2\x80\xa9 </script> \xe6\x97\xa5\xe6\x9c\xac "
                            "\xf0\x9f\x8e\xb5 nul-free \t end");

TEST (WebViewEndToEnd, PageTalksToThePlugInThroughTheRealBrowser)
{
    ASSERT_TRUE (x_test_host::prepare()) << "needs an X display (run through run-with-xvfb.sh)";

    const auto binary = binaryBody (300 * 1024);
    // Keeps the last value for each key. Typing, for example, reports after each keystroke, so
    // "typed" passes through "a" and "ab" before "abc".
    std::map<juce::String, juce::var> reports;
    bool pageDone = false;
    // The listeners hold references to the variables above and to this pointer. Locals are
    // destroyed in reverse order, so the browser is gone before the reports and the flag are.
    std::unique_ptr<web::WebBrowserComponent> browser;

    auto options =
        web::WebBrowserComponent::Options()
            .withBackend (web::WebBrowserComponent::Backend::webview2)
            .withWinWebView2Options (web::WebBrowserComponent::WinWebView2()
                                         .withUserDataFolder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                                  .getChildFile ("VorlaPluginBeta-test"))
                                         .withBackgroundColour (juce::Colour (0xff151517))
                                         .withStatusBarDisabled())
            .withKeepPageLoadedWhenBrowserIsHidden()
            .withNativeIntegrationEnabled()
            .withEventListener (
                "report", [&] (const juce::var& payload)
                { reports[payload.getProperty ("key", {}).toString()] = payload.getProperty ("value", {}); })
            .withEventListener ("pageReady",
                                [&] (const juce::var&)
                                {
                                    // The var made two lines down takes a counted reference to
                                    // this object and frees it; no delete is needed. 1.5 has an
                                    // exact binary form, so the test can compare it for equality.
                                    auto* object = new juce::DynamicObject();
                                    object->setProperty ("text", trickyText);
                                    object->setProperty ("number", 1.5);
                                    browser->emitEventIfBrowserIsVisible ("fromCpp", juce::var (object));
                                })
            .withEventListener ("done", [&] (const juce::var&) { pageDone = true; })
            .withNativeFunction ("addNumbers",
                                 [] (const juce::Array<juce::var>& args, auto completion)
                                 {
                                     // Completing from another thread must still reach the page.
                                     const auto sum = static_cast<int> (args[0]) + static_cast<int> (args[1]);
                                     // The sum is worked out before the thread starts because args
                                     // is only a reference, while completion and sum are copied
                                     // into the thread.
                                     std::thread ([completion, sum] { completion (sum); }).detach();
                                 })
            .withResourceProvider (
                [&] (const juce::String& path) -> std::optional<web::Resource>
                {
                    if (path == "/")
                        return textResource (bridgeTestPage(), "text/html");
                    if (path == "/data.json")
                        return textResource (R"({"name":"Vorla","values":[1,2,3]})", "application/json");
                    if (path == "/blob.bin")
                        return web::Resource {binary, "application/octet-stream"};
                    // An empty answer is what the page sees as status 404 when it fetches
                    // missing.txt.
                    return std::nullopt;
                });

    TestWindow window;
    browser = std::make_unique<web::WebBrowserComponent> (options);
    window.addAndMakeVisible (*browser);
    browser->setBounds (window.getLocalBounds());
    // Events before any page exists, or before it has loaded, are dropped without a fault.
    browser->emitEventIfBrowserIsVisible ("fromCpp", juce::var ("too early"));
    browser->goToURL (web::WebBrowserComponent::getResourceProviderRoot());
    browser->emitEventIfBrowserIsVisible ("fromCpp", juce::var ("still too early"));
    // The test has not pumped the message loop since goToURL, so a finished load here would be a
    // false report.
    EXPECT_FALSE (browser->hasPageFinishedLoading());

    // The page emits "done" half a second after it gets "fromCpp", so by then all its earlier
    // reports have been sent. The load state is a separate signal and gets its own wait.
    ASSERT_TRUE (pumpUntil ([&] { return pageDone; }, 60000)) << "the page never finished; reports: " << reports.size();
    EXPECT_TRUE (pumpUntil ([&] { return browser->hasPageFinishedLoading(); }, 10000))
        << "the browser reports the end of the page's load";
    EXPECT_FALSE (reports.count ("error")) << reports["error"].toString();
    // A report that never came reads as a void var, so the checks from here on fail with a message
    // instead of crashing.
    EXPECT_EQ (juce::JSON::toString (reports["platform"], true), R"(["linux"])");
    EXPECT_EQ (juce::JSON::toString (reports["functions"], true), R"(["addNumbers"])");
    EXPECT_EQ (static_cast<int> (reports["native"]), 42);
    EXPECT_EQ (reports["json"].getProperty ("name", {}).toString(), "Vorla");
    EXPECT_EQ (reports["json"].getProperty ("values", {}).size(), 3);
    EXPECT_EQ (static_cast<int> (reports["binary"].getProperty ("size", {})), static_cast<int> (binary.size()));
    // The page adds up in doubles, yet stays exact: the largest step is about 31 times 1000000006,
    // some 3.1e10, far below 2^53. The same sum can exceed 32 bits, hence the 64-bit type.
    EXPECT_EQ (static_cast<juce::int64> (reports["binary"].getProperty ("checksum", {})), pageChecksum (binary));
    EXPECT_EQ (reports["binary"].getProperty ("type", {}).toString(), "application/octet-stream");
    EXPECT_EQ (static_cast<int> (reports["missing"]), 404);
    EXPECT_EQ (reports["fromCpp"].getProperty ("text", {}).toString(), trickyText);
    EXPECT_EQ (static_cast<double> (reports["fromCpp"].getProperty ("number", {})), 1.5);
    // The page tried to leave for an outside address and read its location 500 ms later; it must
    // still be the root.
    EXPECT_EQ (reports["stillHere"].toString(), web::WebBrowserComponent::getResourceProviderRoot());
    EXPECT_TRUE (loggedText().contains (
        "[WEBVIEW] refused to show a page outside the resource root: https://example.invalid/elsewhere"));

    // The page, not the window's background, fills the browser's area on screen.
    const auto pageColour = juce::Colour::fromString ("ff" + pageColourCss.substring (1)).getARGB();
    EXPECT_TRUE (screenshotShows ("webview-e2e-screenshot.png", pageColour));

    // Clicks and typing reach the page through the embedding.
    juce::ChildProcess xdotool;
    // The field spans x 20 to 220 and y 100 to 130, so 60, 115 falls inside it. The pause lets the
    // click set the focus before the keys come. The test does not wait for the tool to end,
    // because the reports arrive only while messages are pumped.
    ASSERT_TRUE (xdotool.start (juce::StringArray {"xdotool", "mousemove", "60", "115", "click", "1", "sleep", "0.3",
                                                   "type", "--delay", "20", "abc"}));
    EXPECT_TRUE (pumpUntil ([&] { return reports["typed"].toString() == "abc"; }, 15000))
        << reports["typed"].toString();

    // A helper that dies is logged, leaves the editor's background, and breaks nothing here.
    const auto helperPid = findHelperProcess();
    // Must stop the test on failure: kill() with -1 would signal every process this user may
    // signal.
    ASSERT_GT (helperPid, 0);
    ::kill (helperPid, SIGKILL);
    ASSERT_TRUE (pumpUntil (
        [] { return loggedText().contains ("[WEBVIEW] browser helper ended (killed by signal 9)"); }, 10000));
    browser->emitEventIfBrowserIsVisible ("fromCpp", juce::var ("after the crash"));
    browser->goToURL (web::WebBrowserComponent::getResourceProviderRoot());
    EXPECT_FALSE (browser->hasPageFinishedLoading()) << "no browser is left to load it";
    browser->setBounds (0, 0, 600, 400);
    // The window paints this same colour as the browser's background option, so the pixel proves
    // that the page is gone, not which of the two drew it. 320, 240 still lies inside the new 600
    // by 400 bounds.
    EXPECT_TRUE (screenshotShows ("webview-e2e-after-crash.png", 0xff151517u));

    // The window was declared later and would be destroyed first, with the browser still its
    // child; this puts the browser first.
    browser.reset();
}

} // namespace

namespace
{

TEST (WebViewEndToEnd, ClosingALiveBrowserIsQuickAndLeavesNoHelper)
{
    ASSERT_TRUE (x_test_host::prepare());

    bool loaded = false;
    TestWindow window;
    auto browser = std::make_unique<web::WebBrowserComponent> (
        web::WebBrowserComponent::Options()
            .withNativeIntegrationEnabled()
            .withEventListener ("loaded", [&] (const juce::var&) { loaded = true; })
            .withResourceProvider (
                [] (const juce::String& path) -> std::optional<web::Resource>
                {
                    if (path == "/")
                        return textResource (benchmarkPage(), "text/html");
                    return std::nullopt;
                }));
    window.addAndMakeVisible (*browser);
    browser->setBounds (window.getLocalBounds());
    browser->goToURL (web::WebBrowserComponent::getResourceProviderRoot());
    ASSERT_TRUE (pumpUntil ([&] { return loaded; }, 60000));

    // The id has to be taken while the helper is alive, since it cannot be looked up after the
    // browser is closed.
    const auto helperPid = findHelperProcess();
    ASSERT_GT (helperPid, 0);

    const auto started = juce::Time::getMillisecondCounter();
    browser.reset();
    // The counter is an unsigned 32-bit value, so the difference stays right even if it wraps in
    // between.
    const auto elapsed = juce::Time::getMillisecondCounter() - started;

    std::cout << "closing took " << elapsed << " ms" << std::endl;
    EXPECT_LT (elapsed, 2500u) << "closing waited too long for the helper";
    // Signal 0 delivers nothing and only asks whether the process exists. An ended process that
    // nobody has waited for still exists, so a failure here means it was reaped as well.
    EXPECT_NE (::kill (helperPid, 0), 0) << "the helper is gone and reaped";
}

} // namespace

namespace
{

TEST (WebViewEndToEnd, TheHelperEndsWhenItsChannelClosesWithoutAWord)
{
    ASSERT_TRUE (x_test_host::prepare());

    int ends[2];
    // Close-on-exec keeps the test's own end out of the helper. If the helper inherited it,
    // closing it here would not hang up the channel. The copy that dup2 makes on descriptor 3 does
    // not carry the flag.
    ASSERT_EQ (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, ends[1], 3);
    const auto helper = web::getHelperExecutable().getFullPathName().toStdString();
    const auto parent = "--parent-pid=" + std::to_string (::getpid());
    char* argv[] = {const_cast<char*> (helper.c_str()), const_cast<char*> (parent.c_str()), nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number itself instead of setting errno, so 0 is success.
    ASSERT_EQ (::posix_spawn (&pid, helper.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy (&actions);
    ::close (ends[1]);

    // Wait for the helper's first frame, then hang up without sending quit.
    web::channel::Decoder decoder;
    web::channel::Frame frame;
    std::string scratch;
    // A frame may arrive in pieces, so the decoder is asked first and more bytes are read only
    // when it has no whole frame. The test's copy of the helper's end is closed by now, so a
    // helper that dies early ends the stream.
    while (! decoder.next (frame) && web::channel::receiveInto (ends[0], decoder, scratch))
    {
    }
    EXPECT_EQ (frame.type, web::channel::FrameType::ready);
    ::close (ends[0]);

    int status = 0;
    bool ended = false;
    // 500 tries 10 ms apart give the helper about 5 s. With WNOHANG, waitpid returns 0 while it
    // runs and its id once it has ended.
    for (int i = 0; i < 500 && ! ended; ++i)
    {
        ended = ::waitpid (pid, &status, WNOHANG) == pid;
        if (! ended)
            juce::Thread::sleep (10);
    }
    // A helper that stayed is killed and waited for, so it does not linger after the test; its
    // status then shows a signal, and both checks fail.
    if (! ended)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
    }
    EXPECT_TRUE (ended) << "the helper outlived its channel";
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
}

} // namespace

namespace
{

/** A plain window of one colour on the test's own X connection, as a menu, a tooltip or
    another program's window would lie over the editor: unmanaged, so it maps at once.
*/
class CoveringWindow
{
public:
    CoveringWindow (Display* displayToUse, juce::Rectangle<int> area, unsigned long pixel)
        : display (displayToUse)
    {
        XSetWindowAttributes attributes {};
        // The value mask in the call names these two fields, so the server ignores the others. It
        // paints the background by itself when the window is mapped, and the class needs no event
        // loop.
        attributes.override_redirect = True;
        attributes.background_pixel = pixel;
        window = XCreateWindow (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                (unsigned) area.getWidth(), (unsigned) area.getHeight(), 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    }

    ~CoveringWindow()
    {
        XDestroyWindow (display, window);
        XSync (display, False);
    }

    void setShown (bool shown)
    {
        if (shown)
            XMapRaised (display, window);
        else
            XUnmapWindow (display, window);
        // Requests wait in Xlib's buffer; the sync sends them and returns once the server has
        // handled them.
        XSync (display, False);
    }

private:
    // Borrowed: the connection must stay open until this window is destroyed.
    Display* display;
    Window window;
};

/** The colour on screen at a point, as 0xffRRGGBB. */
juce::uint32 screenPixel (Display* display, juce::Point<int> at)
{
    // Reading from the root window gives what is visible there, whichever window drew it. A failed
    // read returns 0, which matches no opaque colour.
    auto* image = XGetImage (display, DefaultRootWindow (display), at.x, at.y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    const auto pixel = static_cast<juce::uint32> (XGetPixel (image, 0, 0));
    XDestroyImage (image);
    return 0xff000000u | (pixel & 0xffffffu);
}

TEST (WebViewEndToEnd, AreasAWindowCoveredShowThePageAgainWithoutAClick)
{
    ASSERT_TRUE (x_test_host::prepare());

    bool loaded = false;
    TestWindow window;
    auto browser = std::make_unique<web::WebBrowserComponent> (
        web::WebBrowserComponent::Options()
            .withNativeIntegrationEnabled()
            .withWinWebView2Options (
                web::WebBrowserComponent::WinWebView2().withBackgroundColour (juce::Colour (0xff151517)))
            .withEventListener ("loaded", [&] (const juce::var&) { loaded = true; })
            .withResourceProvider (
                [] (const juce::String& path) -> std::optional<web::Resource>
                {
                    if (path == "/")
                        return textResource (benchmarkPage(), "text/html");
                    return std::nullopt;
                }));
    window.addAndMakeVisible (*browser);
    browser->setBounds (window.getLocalBounds());
    browser->goToURL (web::WebBrowserComponent::getResourceProviderRoot());
    ASSERT_TRUE (pumpUntil ([&] { return loaded; }, 60000));

    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto pageColour = juce::Colour::fromString ("ff" + pageColourCss.substring (1)).getARGB();
    // The cover spans x 100 to 350 and y 100 to 250, so the first point lies under it and the
    // second stays clear of it.
    const juce::Point<int> covered {200, 150}, elsewhere {500, 400};
    const auto showsPage = [&] (juce::Point<int> at) { return screenPixel (display, at) == pageColour; };
    ASSERT_TRUE (pumpUntil ([&] { return showsPage (covered) && showsPage (elsewhere); }, 15000))
        << "the page never showed: " << juce::String::toHexString ((int) screenPixel (display, covered));

    // A white window over part of the page, as a menu or another window: gone again, the
    // page must be back on its own, without a click or a change in the page.
    {
        CoveringWindow cover (display, {100, 100, 250, 150}, WhitePixel (display, DefaultScreen (display)));
        for (int round = 0; round < 3; ++round)
        {
            cover.setShown (true);
            // Without this wait, the check after hiding could pass on a page that had never been
            // covered on screen.
            ASSERT_TRUE (pumpUntil ([&] { return screenPixel (display, covered) == 0xffffffffu; }, 5000));
            cover.setShown (false);
            const auto uncovered = juce::Time::getMillisecondCounter();
            const auto repainted = pumpUntil ([&] { return showsPage (covered); }, 5000);
            std::cout << "round " << round << ": page back after " << juce::Time::getMillisecondCounter() - uncovered
                      << " ms" << std::endl;
            EXPECT_TRUE (repainted) << "round " << round << ": the uncovered area shows "
                                    << juce::String::toHexString ((int) screenPixel (display, covered));
            EXPECT_TRUE (showsPage (elsewhere));
            if (! repainted)
                break;
        }
    }

    // The inner block has ended, so the cover's destructor has already used the connection for the
    // last time.
    XCloseDisplay (display);
    browser.reset();
}

} // namespace
