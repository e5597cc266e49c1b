/*
 * Handles the case where no browser can be had, from reading the cause to painting the message in
 * the page's place. Two pure checks judge a runtime version and a start error, and
 * describeBrowserProblem turns a problem into a title and a body. UnavailableBrowser then shows
 * such a text through the view it owns.
 */
#include "webview/BrowserUnavailable.h"

namespace web
{

namespace
{
    const juce::String runtimeDownload = "https://developer.microsoft.com/microsoft-edge/webview2/";
}

// The switch has no default, so a problem without a case would come back with an empty title and
// body: a new enumerator needs its own case here.
BrowserProblemText describeBrowserProblem (BrowserProblem problem, const juce::String& detail)
{
    BrowserProblemText text;
    // An empty detail leaves the body as it is; a detail of "0x80004005" adds a blank line and
    // "(0x80004005)" at its end.
    const auto withDetail = [&detail] (const juce::String& body)
    { return detail.isEmpty() ? body : body + "\n\n(" + detail + ")"; };

    const auto keepWorking = juce::String ("Audio, previews and the saved state keep working meanwhile.");

    // The address stands on a line of its own, so wrapping never breaks it.
    switch (problem)
    {
        case BrowserProblem::runtimeMissing:
            text.title = "Microsoft Edge WebView2 Runtime is not installed";
            text.body = withDetail ("Vorla Plugin Beta shows its library with the Microsoft Edge WebView2 Runtime. "
                                    "Install the \"Evergreen\" runtime, Microsoft's free download, from\n" +
                                    runtimeDownload + "\nthen close and reopen this window. " + keepWorking);
            break;

        case BrowserProblem::loaderMissing:
            text.title = "WebView2Loader.dll is missing";
            text.body = withDetail ("This copy of Vorla Plugin Beta has no WebView2Loader.dll beside its module, so "
                                    "it cannot start the Microsoft Edge WebView2 Runtime. Reinstall the plug-in from "
                                    "a complete package. " +
                                    keepWorking);
            break;

        case BrowserProblem::startFailed:
            text.title = "The Microsoft Edge WebView2 Runtime did not start";
            text.body = withDetail ("Repair or reinstall the Microsoft Edge WebView2 Runtime from\n" + runtimeDownload +
                                    "\nthen close and reopen this window. " + keepWorking);
            break;
    }

    return text;
}

bool isInstalledRuntimeVersion (const juce::String& pv)
{
    // "120.0.2210.91" gives four parts; an empty value gives none and fails the count.
    const auto parts = juce::StringArray::fromTokens (pv.trim(), ".", {});
    if (parts.size() != 4)
        return false;

    bool anyNonZero = false;
    for (const auto& part : parts)
    {
        // At most nine digits keep getIntValue within an int (999999999 fits, ten digits may not).
        // The empty part in "1..2.3" fails here too.
        if (part.isEmpty() || part.length() > 9 || ! part.containsOnly ("0123456789"))
            return false;
        anyNonZero = anyNonZero || part.getIntValue() != 0;
    }

    return anyNonZero;
}

BrowserProblem problemForStartError (std::int32_t errorCode)
{
    // HRESULT_FROM_WIN32 (ERROR_FILE_NOT_FOUND)
    constexpr auto fileNotFound = static_cast<std::int32_t> (0x80070002u);
    // Both sides are signed: the cast above turns 0x80070002 into -2147024894, the value an
    // int32_t error code holds.
    return errorCode == fileNotFound ? BrowserProblem::runtimeMissing : BrowserProblem::startFailed;
}

BrowserUnavailableView::BrowserUnavailableView (BrowserProblemText textToShow)
    : text (std::move (textToShow))
{
    setOpaque (false);
    // Clicks on the message go through to whatever lies behind it.
    setInterceptsMouseClicks (false, false);
}

void BrowserUnavailableView::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().reduced (32);
    // An 800 x 600 view leaves 736 x 536 after the margin, so the text gets a centred 560 x 200
    // box: 32 for the title and 168 for the body. A smaller view shrinks the box.
    area = area.withSizeKeepingCentre (juce::jmin (560, area.getWidth()), juce::jmin (200, area.getHeight()));

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawFittedText (text.title, area.removeFromTop (32), juce::Justification::centredLeft, 1);

    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.setFont (juce::Font (15.0f));
    g.drawFittedText (text.body, area, juce::Justification::topLeft, 10);
}

UnavailableBrowser::UnavailableBrowser (PageConnection& connectionToUse, juce::Component& view, BrowserProblemText text)
    : BrowserBackend (connectionToUse),
      message (std::move (text))
{
    view.addAndMakeVisible (message);
    // Sets the size at the start only; later changes must reach the message through
    // getViewComponent.
    message.setBounds (view.getLocalBounds());
}

} // namespace web
