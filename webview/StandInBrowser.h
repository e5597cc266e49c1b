#pragma once

#include "webview/BrowserBackend.h"
#include "webview/WebBrowserComponent.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace web
{

/** A back end without any browser, through which tests play the page's part.

    How tests use it:
    @code
    web::StandInBrowser::ScopedEnable standIn;   // every WebBrowserComponent made while this
                                                  // lives runs on a stand-in (no helper, no X)
    LumbraEditor editor (processor);             // ... or any code that makes a browser
    auto* page = web::StandInBrowser::findIn (editor);  // the stand-in inside a component tree
    // (web::StandInBrowser::of (someWebBrowserComponent) when you hold the component itself)

    page->emitEventFromPage ("setVolume", obj);             // as emitEvent in the page
    auto id = page->callNativeFunction ("getWaveformPeaks", {});
    page->getNativeFunctionResult (id);                     // set once the completion ran
    page->getEmittedEvents();                               // what C++ sent to the page
    page->requestResource ("/api/library.json");            // through the resource provider
                                                            // (pumps the message loop meanwhile)
    page->setBrowserVisible (false);                        // hides the WebBrowserComponent
    @endcode

    Everything runs synchronously on the calling (message) thread, with two exceptions: resource
    requests are answered on the browser's request threads (requestResource waits for the answer
    by pumping the message loop), and a native function's completion called from another thread
    arrives through the message queue, so pump it (e.g.
    juce::MessageManager::getInstance()->runDispatchLoopUntil) before reading the result.
    The stand-in's page counts as loaded as soon as goToURL names an address under the root;
    while a ScopedHeldPageLoads lives, its load only commits then (window.__JUCE__ exists, as in
    a real browser before the page's own scripts have run) and finishes at finishPageLoad().
*/
class StandInBrowser : public BrowserBackend
{
public:
    /** While at least one of these lives, every WebBrowserComponent made in this process runs on
        a stand-in, whatever back end its options name. Message thread only.
    */
    class ScopedEnable
    {
    public:
        ScopedEnable();
        ~ScopedEnable();
        JUCE_DECLARE_NON_COPYABLE (ScopedEnable)
    };

    static bool isEnabledForAllBrowsers();

    /** While at least one of these lives, stand-ins made in this process commit each page at once
        but finish loading it only when the test calls finishPageLoad(). Message thread only.
    */
    class ScopedHeldPageLoads
    {
    public:
        ScopedHeldPageLoads();
        ~ScopedHeldPageLoads();
        JUCE_DECLARE_NON_COPYABLE (ScopedHeldPageLoads)
    };

    /** Finishes the load of the current page, as the browser does once the page's scripts ran. */
    void finishPageLoad();

    /** The stand-in behind this component, or null when it runs a real browser. */
    static StandInBrowser* of (WebBrowserComponent& browser);

    /** The stand-in of the first WebBrowserComponent found in this component tree (the root
        included, depth first), or null.
    */
    static StandInBrowser* findIn (juce::Component& root);

    StandInBrowser (PageConnection& connection, const BackendSettings& settings);

    //==============================================================================
    // The page's side.

    /** As window.__JUCE__.backend.emitEvent(eventId, payload) in the current page. */
    void emitEventFromPage (const juce::String& eventId, const juce::var& payload);

    /** As window.__JUCE__.postMessage(messageJson) from a page at pageUrl (default: the root).
        Messages from pages outside the root are ignored, as in the real browser.
    */
    void postMessageFromPage (const juce::String& messageJson,
                              const juce::String& pageUrl = protocol::resourceProviderRoot);

    /** Calls a native function as the page's getNativeFunction(name)(...params) does; returns the
        call's result id. Unknown names never complete.
    */
    int callNativeFunction (const juce::String& name, const juce::Array<juce::var>& params);

    /** The result the page received for a call, once its completion has run. */
    std::optional<juce::var> getNativeFunctionResult (int resultId) const;

    /** One event C++ sent to the page, with its payload as the page parsed it. */
    struct EmittedEvent
    {
        juce::String eventId;
        juce::var payload;
        juce::String payloadJson;
    };

    /** Every event sent to the page so far, native-function completions included. */
    const std::vector<EmittedEvent>& getEmittedEvents() const { return emittedEvents; }

    /** Only the events with this name. */
    std::vector<EmittedEvent> getEmittedEvents (const juce::String& eventId) const;

    void clearEmittedEvents() { emittedEvents.clear(); }

    /** Asks the resource provider for a path, as the page's fetch of that path would
        (e.g. "/" or "/api/library.json"); status 404 when there is no resource. The provider
        runs on the browser's request threads, as for a real page; this pumps the message loop
        until the answer arrives (at most answerTimeoutMs; then a 504 with no body).
    */
    ResourceResponse requestResource (const juce::String& path);

    /** As requestResource, but returns at once; answered is called on the message thread with
        the answer once it arrives, and never when the browser is gone first.
    */
    void requestResourceLater (const juce::String& path, std::function<void (ResourceResponse)> answered);

    static constexpr int answerTimeoutMs = 60000;

    /** The page's window.__JUCE__.initialisationData. */
    juce::var getInitialisationData() const;

    /** Every address the component asked to show, refused ones excluded. */
    const juce::StringArray& getNavigations() const { return navigations; }
    juce::String getCurrentUrl() const
    {
        return navigations.isEmpty() ? juce::String() : navigations[navigations.size() - 1];
    }
    bool isPageLoaded() const { return pageLoaded; }

    /** Shows or hides the WebBrowserComponent this stand-in serves, as the host would. */
    void setBrowserVisible (bool shouldBeVisible);

    //==============================================================================
    void navigate (const juce::String& url) override;
    void emitToPage (const juce::String& eventId, const juce::String& payloadJson) override;
    void unloadPage() override;
    bool isStandIn() const override { return true; }

    /** @internal */
    void setOwner (WebBrowserComponent* ownerComponent) { owner = ownerComponent; }

private:
    BackendSettings settings;
    WebBrowserComponent* owner = nullptr;
    juce::StringArray navigations;
    bool pageLoaded = false;
    bool pageLoadFinished = false;
    std::vector<EmittedEvent> emittedEvents;
    std::map<int, juce::var> nativeResults;
    int nextResultId = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

} // namespace web
