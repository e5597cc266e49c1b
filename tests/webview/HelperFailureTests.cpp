#include "tests/TestUtilities.h"

#include "webview/WebBrowserComponent.h"
#include "webview/linux/HelperBrowser.h"
#include "webview/linux/HelperProcess.h"

#include "support/DiagnosticLog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>

namespace
{

using web::WebBrowserComponent;

juce::String loggedText()
{
    auto& log = alc::DiagnosticLog::getInstance();
    log.flushPending();
    return log.getLogFile().loadFileAsString();
}

bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (!done() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}

juce::File scriptHelper (const juce::String& name, const juce::String& body)
{
    auto file = testing_utilities::freshFolder ("helpers-" + name).getChildFile (name);
    file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
    file.setExecutePermission (true);
    return file;
}

/** Points the browser at another helper for one test. */
struct ScopedHelper
{
    explicit ScopedHelper (const juce::File& helper) { web::setHelperExecutableForTesting (helper); }
    ~ScopedHelper() { web::setHelperExecutableForTesting ({}); }
};

WebBrowserComponent::Options realBrowserOptions()
{
    return WebBrowserComponent::Options()
        .withBackend (WebBrowserComponent::Backend::webview2)
        .withNativeIntegrationEnabled()
        .withWinWebView2Options (WebBrowserComponent::WinWebView2().withBackgroundColour (juce::Colour (0xff151517)));
}

/** Whatever goes wrong with the helper, the component keeps working as an empty view. */
void useBrowserAfterFailure (WebBrowserComponent& browser)
{
    browser.setVisible (true);
    browser.setSize (100, 100);
    browser.goToURL (WebBrowserComponent::getResourceProviderRoot());
    browser.emitEventIfBrowserIsVisible ("bpmChanged", juce::var());

    juce::Image image (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (image);
    browser.paintEntireComponent (g, false);
    EXPECT_EQ (image.getPixelAt (50, 50).getARGB(), 0xff151517u) << "the background colour stays";
}

TEST (HelperFailure, AMissingHelperIsLoggedAndNothingElseHappens)
{
    ScopedHelper helper (testing_utilities::testHome().getChildFile ("no-such-helper"));
    WebBrowserComponent browser (realBrowserOptions());
    useBrowserAfterFailure (browser);
    EXPECT_TRUE (loggedText().contains ("[WEBVIEW] browser helper not started: no helper at"));
}

TEST (HelperFailure, AHelperThatCannotLoadItsLibrariesOrCrashesIsLogged)
{
    struct Case
    {
        const char* name;
        const char* script;
        const char* logged;
    };

    // The dynamic loader ends a program whose libraries are missing with status 127.
    for (const auto& c :
         {Case{"nowebkit", "exit 127",
               "exit status 127: the helper or one of its libraries (GTK 3, WebKitGTK) could not be loaded"},
          Case{"crashing", "kill -SEGV $$", "killed by signal 11"}})
    {
        ScopedHelper helper (scriptHelper (c.name, c.script));
        WebBrowserComponent browser (realBrowserOptions());
        EXPECT_TRUE (pumpUntil (
            [&] { return loggedText().contains (juce::String ("[WEBVIEW] browser helper ended (") + c.logged); }))
            << c.name;
        useBrowserAfterFailure (browser);
    }
}

TEST (HelperFailure, TheRealHelperWithoutADisplayReportsItAndEnds)
{
    const auto previous = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    ::setenv ("DISPLAY", ":no-such-display", 1);
    {
        WebBrowserComponent browser (realBrowserOptions());
        EXPECT_TRUE (
            pumpUntil ([] { return loggedText().contains ("[WEBVIEW] browser helper ended (exit status 2)"); }, 20000));
        EXPECT_TRUE (loggedText().contains ("[WEBVIEW] the browser helper could not open the X display"));
        useBrowserAfterFailure (browser);
    }
    if (previous.isNotEmpty())
        ::setenv ("DISPLAY", previous.toRawUTF8(), 1);
    else
        ::unsetenv ("DISPLAY");
}

TEST (HelperProcess, CloseIsBoundedEvenWhenTheChildIgnoresQuit)
{
    bool ended = false;
    auto process = std::make_unique<web::HelperProcess> (
        web::HelperProcess::Callbacks{{}, [&] (const juce::String&) { ended = true; }});
    ASSERT_TRUE (process->start (scriptHelper ("stubborn", "trap '' TERM INT HUP\nexec sleep 30"), {}));
    const auto pid = process->getProcessId();
    ASSERT_EQ (::kill (pid, 0), 0);

    const auto started = juce::Time::getMillisecondCounter();
    process.reset();
    const auto elapsed = juce::Time::getMillisecondCounter() - started;

    EXPECT_LT (elapsed, static_cast<juce::uint32> (web::HelperProcess::quitTimeoutMs + 1000));
    EXPECT_NE (::kill (pid, 0), 0) << "the child is killed and reaped";
    pumpUntil ([] { return false; }, 100);
    EXPECT_FALSE (ended) << "no callback after close";
}

TEST (HelperProcess, AChildThatEndedIsReapedAndLaterSendsFailQuietly)
{
    juce::String reason;
    web::HelperProcess process ({{}, [&] (const juce::String& why) { reason = why; }});
    ASSERT_TRUE (process.start (scriptHelper ("quick", "exit 3"), {})) << process.getError();

    ASSERT_TRUE (pumpUntil ([&] { return reason.isNotEmpty(); }));
    EXPECT_EQ (reason, "exit status 3");
    EXPECT_NE (::kill (process.getProcessId(), 0), 0);
    EXPECT_FALSE (process.send (web::channel::FrameType::navigate, std::string (1 << 20, 'x')));
}

TEST (HelperProcess, TheChildGetsTheChannelAndNothingElseOfOurs)
{
    // A stray descriptor of this process without close-on-exec must not reach the child.
    const auto stray = ::open ("/dev/null", O_RDONLY);
    ASSERT_GE (stray, 0);

    juce::String reason;
    web::HelperProcess process ({{}, [&] (const juce::String& why) { reason = why; }});
    // Exits 0 when fd 3 is a socket and the stray number is closed.
    ASSERT_TRUE (process.start (scriptHelper ("fds", "[ -S /proc/self/fd/3 ] || exit 10\n[ -e /proc/self/fd/" +
                                                         juce::String (stray) + " ] && exit 11\nexit 0"),
                                {}));
    ASSERT_TRUE (pumpUntil ([&] { return reason.isNotEmpty(); }));
    EXPECT_EQ (reason, "exit status 0");
    ::close (stray);
}

} // namespace
