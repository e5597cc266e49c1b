/*
 * Connects a page in an embedded browser to C++ code. The component chooses a back end when it is
 * made and gives it the bridge, through which the back end reports page messages, resource
 * requests, commits and loads. Messages become listener or native-function calls, requests go to
 * worker threads, and events and results return to the page as JSON. Two flags in the bridge
 * follow the page: a navigation clears both, a commit under the root lets events through, and the
 * load that follows marks the page finished.
 */
#include "webview/WebBrowserComponent.h"

#include "webview/BrowserBackend.h"
#include "webview/RequestWorkers.h"
#include "webview/StandInBrowser.h"

#if JUCE_WINDOWS
#include "webview/windows/WebView2Browser.h"
#else
#include "webview/linux/HelperBrowser.h"
#endif

#include "support/DiagnosticLog.h"

#include <atomic>

namespace web
{

//==============================================================================
WebBrowserComponent::WinWebView2 WebBrowserComponent::WinWebView2::withUserDataFolder (const juce::File& folder) const
{
    // The with... calls change a copy and leave the object they are called on as it was, so a call
    // whose return value is dropped has no effect.
    auto copy = *this;
    copy.userDataFolder = folder;
    return copy;
}

WebBrowserComponent::WinWebView2 WebBrowserComponent::WinWebView2::withBackgroundColour (juce::Colour colour) const
{
    auto copy = *this;
    copy.backgroundColour = colour;
    return copy;
}

WebBrowserComponent::WinWebView2 WebBrowserComponent::WinWebView2::withStatusBarDisabled() const
{
    auto copy = *this;
    copy.statusBarDisabled = true;
    return copy;
}

//==============================================================================
WebBrowserComponent::Options WebBrowserComponent::Options::withBackend (Backend newBackend) const
{
    auto copy = *this;
    copy.backend = newBackend;
    return copy;
}

WebBrowserComponent::Options WebBrowserComponent::Options::withWinWebView2Options (const WinWebView2& settings) const
{
    auto copy = *this;
    copy.webView2 = settings;
    return copy;
}

WebBrowserComponent::Options WebBrowserComponent::Options::withKeepPageLoadedWhenBrowserIsHidden() const
{
    auto copy = *this;
    copy.keepPageLoadedWhenHidden = true;
    return copy;
}

WebBrowserComponent::Options WebBrowserComponent::Options::withNativeIntegrationEnabled (bool enabled) const
{
    auto copy = *this;
    copy.nativeIntegrationEnabled = enabled;
    return copy;
}

WebBrowserComponent::Options WebBrowserComponent::Options::withEventListener (const juce::Identifier& eventId,
                                                                              EventListener listener) const
{
    auto copy = *this;
    copy.eventListeners.emplace_back (eventId, std::move (listener));
    return copy;
}

WebBrowserComponent::Options WebBrowserComponent::Options::withNativeFunction (const juce::Identifier& name,
                                                                               NativeFunction function) const
{
    auto copy = *this;
    // A second function under the same name is stored too, but the lookup stops at the first
    // usable one, so the earlier entry answers.
    copy.nativeFunctions.emplace_back (name, std::move (function));
    return copy;
}

WebBrowserComponent::Options
WebBrowserComponent::Options::withResourceProvider (ResourceProvider provider, std::optional<juce::String> origin) const
{
    auto copy = *this;
    // Provider and origin are set as a pair: a second call without an origin also clears the
    // origin given before.
    copy.resourceProvider = std::move (provider);
    copy.allowedOrigin = std::move (origin);
    return copy;
}

//==============================================================================
/** The browser-independent half of the page bridge: it turns the page's messages into listener
    and native-function calls, answers resource requests from the provider, and sends events
    only into a page that has its window.__JUCE__. Shared so that completions called late, or on
    another thread, can find out whether their browser still exists.
*/
class WebBrowserComponent::Bridge : public PageConnection, public std::enable_shared_from_this<Bridge>
{
public:
    explicit Bridge (const Options& optionsToUse)
        : options (optionsToUse)
    {
    }

    void setBackend (BrowserBackend* newBackend) { backend = newBackend; }

    void pageMessageReceived (const juce::String& messageJson, const juce::String& pageUrl) override
    {
        if (! options.getNativeIntegrationsEnabled())
            return;

        // The address is checked before the text is parsed, so a message from a foreign page never
        // reaches a listener or function.
        if (! protocol::isUnderResourceProviderRoot (pageUrl))
        {
            alc::DiagnosticLog::getInstance().log ("[WEBVIEW] ignored a page message from outside the resource root: " +
                                                   pageUrl);
            return;
        }

        const auto message = protocol::parsePageMessage (messageJson);
        if (! message.has_value())
        {
            alc::DiagnosticLog::getInstance().log ("[WEBVIEW] WARNING: ignored a page message that is not an event (" +
                                                   juce::String (messageJson.getNumBytesAsUTF8()) + " bytes)");
            return;
        }

        // Native calls travel as an event with a reserved name, so a listener registered under
        // that name is never called.
        if (message->eventId == protocol::invokeEventId)
        {
            invokeNativeFunction (message->payload);
            return;
        }

        for (const auto& [eventId, listener] : options.getEventListeners())
            if (eventId.toString() == message->eventId && listener != nullptr)
                listener (message->payload);
    }

    void resourceRequested (const juce::String& path, ResourceAnswer answer) override
    {
        const auto& provider = options.getResourceProvider();
        if (provider == nullptr)
        {
            answer (protocol::makeResourceResponse (std::nullopt, options.getAllowedOrigin()));
            return;
        }

        // The provider may read the disk or wait for the library, and the answer may be tens of
        // megabytes: neither is for the message thread. The workers are joined before this
        // bridge goes, so the job may use it.
        auto job = [this, path, answer]
        { answer (protocol::makeResourceResponse (options.getResourceProvider() (path), options.getAllowedOrigin())); };

        // The job holds copies of path and answer, so both are still usable here when the workers
        // refuse it.
        if (! workers.add (std::move (job)))
        {
            alc::DiagnosticLog::getInstance().log ("[WEBVIEW] WARNING: too many resource requests at once; " + path +
                                                   " answered as missing");
            answer (protocol::makeResourceResponse (std::nullopt, options.getAllowedOrigin()));
        }
    }

    // Only our own pages carry the bridge; a blank page (unloaded while hidden) gets no events.
    void pageCommitted (const juce::String& url) override
    {
        pageReady = protocol::isUnderResourceProviderRoot (url);
        pageFinished = false;
    }

    void pageLoaded (const juce::String& url) override
    {
        // A load reported between navigationStarted and the next commit finds pageReady false, so
        // the page being left cannot mark the new one as finished.
        pageFinished = pageReady && protocol::isUnderResourceProviderRoot (url);
    }

    void navigationStarted()
    {
        pageReady = false;
        pageFinished = false;
    }

    bool hasPageFinishedLoading() const { return pageFinished; }

    void emit (const juce::Identifier& eventId, const juce::var& payload)
    {
        // Results of native functions pass through here as well. Without a ready page an event is
        // dropped, not queued for the next one.
        if (backend != nullptr && pageReady)
            backend->emitToPage (eventId.toString(), protocol::toPayloadJson (payload));
    }

    juce::StringArray getNativeFunctionNames() const
    {
        juce::StringArray names;
        for (const auto& entry : options.getNativeFunctions())
            names.addIfNotAlreadyThere (entry.first.toString());
        return names;
    }

private:
    void invokeNativeFunction (const juce::var& call)
    {
        const auto name = call.getProperty ("name", {}).toString();
        const auto resultId = call.getProperty ("resultId", {});
        juce::Array<juce::var> arguments;
        // A call whose params are missing or not an array still runs, with no arguments.
        if (const auto* params = call.getProperty ("params", {}).getArray())
            arguments = *params;

        for (const auto& [functionName, function] : options.getNativeFunctions())
        {
            if (functionName.toString() != name || function == nullptr)
                continue;

            function (arguments, makeCompletion (resultId));
            return;
        }

        alc::DiagnosticLog::getInstance().log ("[WEBVIEW] the page called an unknown native function: " + name);
    }

    // Builds the callback that answers one call. It holds the bridge weakly, so a native function
    // may keep it longer than the component lives; the result is then dropped. The page's resultId
    // goes back as promiseId, so a call with resultId 7 is answered by an event carrying promiseId
    // 7.
    NativeFunctionCompletion makeCompletion (const juce::var& resultId)
    {
        // Copies of the completion share this flag, and exchange lets just one caller through,
        // even when two threads complete the same call at once.
        auto alreadyCompleted = std::make_shared<std::atomic<bool>> (false);

        return [weakBridge = weak_from_this(), resultId, alreadyCompleted] (juce::var result)
        {
            if (alreadyCompleted->exchange (true))
                return;

            auto deliver = [weakBridge, resultId, result = std::move (result)]
            {
                // Locked when the delivery runs, not when the result came in, because the
                // component may go while the message waits in the queue. It also means that
                // another thread never holds the last reference to the bridge.
                if (auto bridge = weakBridge.lock())
                {
                    auto* completion = new juce::DynamicObject();
                    completion->setProperty ("promiseId", resultId);
                    completion->setProperty ("result", result);
                    bridge->emit (protocol::completeEventId, juce::var (completion));
                }
            };

            // The page flags and the back end pointer have no lock and belong to the message
            // thread. A function that completes on that thread sends its result before the
            // completion returns.
            if (juce::MessageManager::existsAndIsCurrentThread())
                deliver();
            else
                juce::MessageManager::callAsync (std::move (deliver));
        };
    }

    // The bridge's own copy, not changed after construction, so the request threads read it
    // without a lock.
    Options options;
    // Not owned: set once the back end exists and cleared before it is destroyed.
    BrowserBackend* backend = nullptr;
    bool pageReady = false;
    // Never true while pageReady is false.
    bool pageFinished = false;

    // Last, so it is gone (its running requests answered) before anything they use.
    // Four answer the page's usual requests; more start while requests wait for the library, so
    // a status or a cover behind them is still answered at once.
    static constexpr int numRequestThreads = 4;
    static constexpr int maxRequestThreads = 16;
    RequestWorkers workers {numRequestThreads, maxRequestThreads};
};

//==============================================================================
namespace
{
#if JUCE_WINDOWS
    constexpr auto postMessageCall = protocol::webView2PostMessageCall;
#else
    constexpr auto postMessageCall = protocol::webKitPostMessageCall;
#endif

    std::unique_ptr<BrowserBackend> createBackend (const WebBrowserComponent::Options& options,
                                                   PageConnection& connection, const BackendSettings& settings,
                                                   juce::Component& view)
    {
        // The process-wide switch overrides the options. Otherwise only standIn makes a difference
        // here: webkitGtk on Windows still gives WebView2, and webview2 elsewhere gives the
        // helper.
        if (StandInBrowser::isEnabledForAllBrowsers() || options.getBackend() == WebBrowserComponent::Backend::standIn)
            return std::make_unique<StandInBrowser> (connection, settings);

#if JUCE_WINDOWS
        return createWebView2Browser (connection, settings, view);
#else
        return createHelperBrowser (connection, settings, view);
#endif
    }
} // namespace

WebBrowserComponent::WebBrowserComponent()
    : WebBrowserComponent (Options {})
{
}

WebBrowserComponent::WebBrowserComponent (const Options& optionsToUse)
    : options (optionsToUse),
      bridge (std::make_shared<Bridge> (optionsToUse))
{
    // The background may be transparent, and paint then fills nothing, so JUCE has to draw what
    // lies behind.
    setOpaque (false);

    BackendSettings settings;
    // The names come from the bridge, which must therefore exist by now. With integration off no
    // script is set, in step with the bridge ignoring page messages.
    if (options.getNativeIntegrationsEnabled())
        settings.pageStartScript = protocol::makePageStartScript (bridge->getNativeFunctionNames(), postMessageCall);
    settings.dataFolder = options.getWinWebView2Options().getUserDataFolder();
    settings.backgroundColour = options.getWinWebView2Options().getBackgroundColour();
    settings.statusBarDisabled = options.getWinWebView2Options().getIsStatusBarDisabled();

    // The back end takes the bridge by reference, while the bridge learns of the back end only
    // afterwards; events emitted in between are dropped.
    backend = createBackend (options, *bridge, settings, *this);
    bridge->setBackend (backend.get());

    if (auto* standIn = dynamic_cast<StandInBrowser*> (backend.get()))
        standIn->setOwner (this);
}

WebBrowserComponent::~WebBrowserComponent()
{
    // The link is cut first, so nothing is emitted into a back end that is shutting down. The back
    // end then goes while the bridge and this component, both of which it was given, are still
    // whole.
    bridge->setBackend (nullptr);
    backend.reset();
}

void WebBrowserComponent::releasePointerForNativeDrag (std::function<void()> ready)
{
    backend->releasePointer (std::move (ready));
}

void WebBrowserComponent::goToURL (const juce::String& url)
{
    if (! protocol::isUnderResourceProviderRoot (url))
    {
        alc::DiagnosticLog::getInstance().log ("[WEBVIEW] refused to show a page outside the resource root: " + url);
        return;
    }

    // Stored only after the check, so a refused address leaves both the current page and the one
    // to reload on showing untouched.
    lastUrl = url;
    bridge->navigationStarted();
    backend->navigate (url);
}

void WebBrowserComponent::emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& payload)
{
    // This looks at the component's own flag, not at its parents', so a hidden parent does not
    // stop events. Native-function results skip this check and need only a ready page.
    if (isVisible())
        bridge->emit (eventId, payload);
}

bool WebBrowserComponent::hasPageFinishedLoading() const
{
    return bridge->hasPageFinishedLoading();
}

juce::String WebBrowserComponent::getResourceProviderRoot()
{
    return protocol::resourceProviderRoot;
}

void WebBrowserComponent::paint (juce::Graphics& g)
{
    // Shows until the page paints over it, and stays when no browser could be started.
    const auto background = options.getWinWebView2Options().getBackgroundColour();
    // A default WinWebView2 has a transparent colour, which leaves the parent showing through.
    if (! background.isTransparent())
        g.fillAll (background);
}

void WebBrowserComponent::resized()
{
    for (auto* child : getChildren())
        child->setBounds (getLocalBounds());
}

void WebBrowserComponent::visibilityChanged()
{
    // An empty lastUrl means no page was asked for yet, so making the component visible before the
    // first goToURL loads nothing.
    if (options.getKeepsPageLoadedWhenBrowserIsHidden() || lastUrl.isEmpty())
        return;

    if (isVisible())
    {
        // Showing loads the address anew: the page's scripts start over, and
        // hasPageFinishedLoading is false until they have run.
        bridge->navigationStarted();
        backend->navigate (lastUrl);
    }
    else
    {
        // Clearing the flags before the unload means that native results arriving while the page
        // is hidden are dropped.
        bridge->navigationStarted();
        backend->unloadPage();
    }
}

void WebBrowserComponent::parentHierarchyChanged()
{
    // A new parent or window need not change the size, in which case JUCE would not call resized
    // by itself.
    resized();
}

} // namespace web
