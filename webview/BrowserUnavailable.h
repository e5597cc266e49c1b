#pragma once

#include "webview/BrowserBackend.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace web
{

/** Why a WebBrowserComponent could not start its browser. */
enum class BrowserProblem
{
    /** The Microsoft Edge WebView2 Runtime is not installed. */
    runtimeMissing,
    /** WebView2Loader.dll is not beside the plug-in's module, or lacks its entry point. */
    loaderMissing,
    /** The runtime is there but refused to make a browser (the detail says how). */
    startFailed
};

/** What the user reads in place of the page: what is missing and what to do about it. */
struct BrowserProblemText
{
    juce::String title;
    juce::String body;
};

/** The text shown for a problem; detail (an error code, a path) is added to the body. */
BrowserProblemText describeBrowserProblem (BrowserProblem problem, const juce::String& detail);

/** True when a version read from the WebView2 runtime's "pv" registry value means the runtime
    is installed: Microsoft documents an empty value and "0.0.0.0" as "not installed" (an
    uninstall can leave the key behind). Anything that is not four dotted numbers counts as
    missing too.
*/
bool isInstalledRuntimeVersion (const juce::String& pv);

/** What a browser start error (an HRESULT) means: "file not found" is how WebView2 says that
    no runtime was found; anything else is a runtime that failed.
*/
BrowserProblem problemForStartError (std::int32_t errorCode);

/** The native message that stands in for the page when no browser can be had, so the editor
    says what to install instead of staying blank. The rest of the plug-in works without it.
*/
class BrowserUnavailableView : public juce::Component
{
public:
    explicit BrowserUnavailableView (BrowserProblemText textToShow);

    const BrowserProblemText& getText() const { return text; }

    /** @internal */
    void paint (juce::Graphics&) override;

private:
    BrowserProblemText text;
};

/** The back end of a component whose browser cannot be had: it shows the message, and the page
    bridge stays quiet (nothing is loaded, so no event is sent and no request comes).
*/
class UnavailableBrowser : public BrowserBackend
{
public:
    UnavailableBrowser (PageConnection& connection, juce::Component& view, BrowserProblemText text);

    void navigate (const juce::String&) override {}
    void emitToPage (const juce::String&, const juce::String&) override {}
    juce::Component* getViewComponent() override { return &message; }

private:
    BrowserUnavailableView message;
};

} // namespace web
