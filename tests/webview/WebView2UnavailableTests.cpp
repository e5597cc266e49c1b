#include "webview/BrowserUnavailable.h"
#include "webview/WebBrowserComponent.h"
#include "webview/windows/EvergreenRuntime.h"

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

// Runs where WebView2 cannot: under Wine, or on Windows without the runtime.
TEST (WebView2Unavailable, WithoutTheRuntimeTheEditorsBrowserShowsWhatToInstall)
{
    if (web::findInstalledWebView2Runtime().isNotEmpty())
        GTEST_SKIP() << "a WebView2 runtime is installed here";

    int requests = 0;
    const juce::Colour background (0xff151517);
    Browser browser (Browser::Options {}
                         .withBackend (Browser::Backend::webview2)
                         .withWinWebView2Options (Browser::WinWebView2 {}
                                                      .withUserDataFolder (testHome().getChildFile ("browser"))
                                                      .withBackgroundColour (background)
                                                      .withStatusBarDisabled())
                         .withNativeIntegrationEnabled()
                         .withResourceProvider (
                             [&requests] (const juce::String&)
                             {
                                 ++requests;
                                 return std::optional<web::Resource>();
                             }));

    juce::Component window;
    window.setSize (800, 500);
    window.addAndMakeVisible (browser);
    browser.setBounds (window.getLocalBounds());
    window.addToDesktop (0);
    window.setVisible (true);

    browser.goToURL (Browser::getResourceProviderRoot());
    browser.emitEventIfBrowserIsVisible ("libraryChanged", juce::var());
    pumpUntil ([] { return false; }, 300);

    auto* message = dynamic_cast<web::BrowserUnavailableView*> (browser.getBackend().getViewComponent());
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getParentComponent(), &browser);
    EXPECT_TRUE (message->isShowing());
    EXPECT_EQ (message->getBounds(), browser.getLocalBounds());
    EXPECT_TRUE (message->getText().title.contains ("Microsoft Edge WebView2 Runtime"));
    EXPECT_TRUE (message->getText().body.contains ("https://developer.microsoft.com/microsoft-edge/webview2/"));

    // The message is drawn over the editor's background, and follows the browser's size.
    EXPECT_GT (countPixelsBrighterThanTheBackground (window.createComponentSnapshot (window.getLocalBounds())), 200);
    browser.setBounds (0, 0, 640, 400);
    EXPECT_EQ (message->getBounds(), browser.getLocalBounds());

    EXPECT_FALSE (browser.hasPageFinishedLoading());
    EXPECT_EQ (requests, 0);
    EXPECT_TRUE (loggedText().contains ("[WEBVIEW] no Microsoft Edge WebView2 Runtime is installed"));

    window.removeFromDesktop();
}

} // namespace
