/*
 * Starts the browser component with helpers that are missing, exit at once, crash or find no
 * display, and checks the log line for each. Every test then runs useBrowserAfterFailure, which
 * calls the component as an editor would and checks that it still paints its background. The
 * helper path and DISPLAY belong to the whole process, so both are set before the browser is
 * created and put back after it is gone.
 */
#include "tests/TestUtilities.h"

#include "webview/WebBrowserComponent.h"
#include "webview/linux/HelperBrowser.h"

#include "support/DiagnosticLog.h"

#include "tests/webview/HelperScripts.h"

#include <gtest/gtest.h>

namespace
{
using testing_utilities::loggedText;
using testing_utilities::pumpUntil;

using web::WebBrowserComponent;

/** Points the browser at another helper for one test. */
struct ScopedHelper
{
    explicit ScopedHelper (const juce::File& helper) { web::setHelperExecutableForTesting (helper); }
    ~ScopedHelper() { web::setHelperExecutableForTesting ({}); }
};

WebBrowserComponent::Options realBrowserOptions()
{
    // The colour set through the WebView2 options is the one the paint check expects, so the two
    // values must change together.
    return WebBrowserComponent::Options()
        .withBackend (WebBrowserComponent::Options::Backend::webview2)
        .withNativeIntegrationEnabled()
        .withWinWebView2Options (
            WebBrowserComponent::Options::WinWebView2().withBackgroundColour (juce::Colour (0xff151517)));
}

/** Whatever goes wrong with the helper, the component keeps working as an empty view. */
void useBrowserAfterFailure (WebBrowserComponent& browser)
{
    browser.setVisible (true);
    browser.setSize (100, 100);
    browser.goToURL (WebBrowserComponent::getResourceProviderRoot());
    browser.emitEventIfBrowserIsVisible ("bpmChanged", juce::var());

    // The image starts out transparent, so an opaque pixel can only come from the component's own
    // painting.
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (image);
    browser.paintEntireComponent (g, false);
    EXPECT_EQ (image.getPixelAt (50, 50).getARGB(), 0xff151517u) << "the background colour stays";
}

TEST (HelperFailure, AMissingHelperIsLoggedAndNothingElseHappens)
{
    // The path is set but no file is there, so starting fails before any process runs.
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
        // The text expected right after "browser helper ended (".
        const char* logged;
    };

    // The dynamic loader ends a program whose libraries are missing with status 127.
    for (const auto& c :
         {Case {"nowebkit", "exit 127",
                "exit status 127: the helper or one of its libraries (GTK 3, WebKitGTK) could not be loaded"},
          Case {"crashing", "kill -SEGV $$", "killed by signal 11"}})
    {
        // Renewed in each round, so the second browser starts the second script.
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
        // No ScopedHelper here, so the real helper starts and inherits the changed DISPLAY. The
        // block ends the browser before the variable is restored.
        WebBrowserComponent browser (realBrowserOptions());
        EXPECT_TRUE (
            pumpUntil ([] { return loggedText().contains ("[WEBVIEW] browser helper ended (exit status 2)"); }, 20000));
        // Checked without waiting: the helper's own report has to be logged before its end.
        EXPECT_TRUE (loggedText().contains ("[WEBVIEW] the browser helper could not open the X display"));
        useBrowserAfterFailure (browser);
    }
    // An empty value means that DISPLAY was not set, so it is removed again instead of being left
    // empty.
    if (previous.isNotEmpty())
        ::setenv ("DISPLAY", previous.toRawUTF8(), 1);
    else
        ::unsetenv ("DISPLAY");
}

} // namespace
