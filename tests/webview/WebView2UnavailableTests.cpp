#include "webview/BrowserUnavailable.h"
#include "webview/WebBrowserComponent.h"
#include "webview/windows/EvergreenRuntime.h"
#include "webview/windows/WebView2Browser.h"

#include "tests/TestUtilities.h"

#include <gtest/gtest.h>

namespace
{

using Browser = web::WebBrowserComponent;
using namespace testing_utilities;

int countPixelsBrighterThanTheBackground (const juce::Image& image)
{
    int count = 0;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (pixels.getPixelColour (x, y).getBrightness() > 0.5f)
                ++count;
    return count;
}

/** The editor's browser, as the editor configures it, in a window of its own; it goes to the
    root and is sent an event, as the editor does at once.
*/
struct BrowserInWindow
{
    BrowserInWindow()
    {
        window.setSize (800, 500);
        window.addAndMakeVisible (browser);
        browser.setBounds (window.getLocalBounds());
        window.addToDesktop (0);
        window.setVisible (true);

        browser.goToURL (Browser::getResourceProviderRoot());
        browser.emitEventIfBrowserIsVisible ("libraryChanged", juce::var());
        pumpUntil ([] { return false; }, 300);
    }

    ~BrowserInWindow() { window.removeFromDesktop(); }

    web::BrowserUnavailableView* message() const
    {
        return dynamic_cast<web::BrowserUnavailableView*> (browser.getBackend().getViewComponent());
    }

    int requests = 0;
    Browser browser {Browser::Options {}
                         .withBackend (Browser::Backend::webview2)
                         .withWinWebView2Options (Browser::WinWebView2 {}
                                                      .withUserDataFolder (testHome().getChildFile ("browser"))
                                                      .withBackgroundColour (juce::Colour (0xff151517))
                                                      .withStatusBarDisabled())
                         .withNativeIntegrationEnabled()
                         .withResourceProvider (
                             [this] (const juce::String&)
                             {
                                 ++requests;
                                 return std::optional<web::Resource>();
                             })};
    juce::Component window;
};

struct ScopedLoader
{
    explicit ScopedLoader (const juce::File& loader) { web::setWebView2LoaderForTesting (loader); }
    ~ScopedLoader() { web::setWebView2LoaderForTesting ({}); }
};

// Runs where WebView2 cannot: under Wine, or on Windows without the runtime.
TEST (WebView2Unavailable, WithoutTheRuntimeTheEditorsBrowserShowsWhatToInstall)
{
    if (web::findInstalledWebView2Runtime().isNotEmpty())
        GTEST_SKIP() << "a WebView2 runtime is installed here";

    BrowserInWindow editor;
    auto* message = editor.message();
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getParentComponent(), &editor.browser);
    EXPECT_TRUE (message->isShowing());
    EXPECT_EQ (message->getBounds(), editor.browser.getLocalBounds());
    EXPECT_TRUE (message->getText().title.contains ("Microsoft Edge WebView2 Runtime"));
    EXPECT_TRUE (message->getText().body.contains ("https://developer.microsoft.com/microsoft-edge/webview2/"));

    // The message is drawn over the editor's background, and follows the browser's size.
    EXPECT_GT (
        countPixelsBrighterThanTheBackground (editor.window.createComponentSnapshot (editor.window.getLocalBounds())),
        200);
    editor.browser.setBounds (0, 0, 640, 400);
    EXPECT_EQ (message->getBounds(), editor.browser.getLocalBounds());

    EXPECT_FALSE (editor.browser.hasPageFinishedLoading());
    EXPECT_EQ (editor.requests, 0);
    EXPECT_TRUE (loggedText().contains ("[WEBVIEW] no Microsoft Edge WebView2 Runtime is installed"));
}

// The browser's own start: its window, the loader's entry point, and the way back to the
// message when the loader finds no runtime.
TEST (WebView2Unavailable, ALoaderThatFindsNoRuntimeLeavesTheSameMessage)
{
    const auto standInLoader =
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("StandInWebView2Loader.dll");
    ASSERT_TRUE (standInLoader.existsAsFile());
    const ScopedLoader loader (standInLoader);

    BrowserInWindow editor;
    auto* message = editor.message();
    ASSERT_NE (message, nullptr);
    EXPECT_TRUE (message->isShowing());
    EXPECT_TRUE (message->getText().title.contains ("Microsoft Edge WebView2 Runtime"));
    EXPECT_TRUE (message->getText().body.contains ("error 0x80070002"));

    // The browser's window went with the failed start: only the message is left.
    EXPECT_EQ (editor.browser.getNumChildComponents(), 1);
    EXPECT_EQ (editor.requests, 0);

    const auto log = loggedText();
    EXPECT_TRUE (log.contains ("[WEBVIEW] starting WebView2 through " + standInLoader.getFullPathName()));
    EXPECT_TRUE (log.contains ("[WEBVIEW] WebView2 did not start (error 0x80070002)"));
}

} // namespace
