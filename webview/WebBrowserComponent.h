#pragma once

#include "webview/Resource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace web
{

class BrowserBackend;

/** An embedded web browser for the editor, with the options, resource provider and page bridge
    of JUCE 8's browser, so a page written for JUCE 8 runs unchanged (window.__JUCE__).

    On Linux the page runs in a small helper process (GTK 3 + WebKitGTK) whose window is embedded
    here through XEmbed. On Windows it runs in Microsoft Edge WebView2, which knows the root as
    https://juce.backend/ (see VirtualHost.h); without the runtime the component shows what to
    install. Without a browser (tests, or while StandInBrowser::ScopedEnable lives) a stand-in
    back end plays the page's part. Event listeners and native functions run on the message
    thread; the resource provider runs on a few threads of the component's own, so a request
    that reads the disk never holds up the host, and must be safe to call from them.
*/
class WebBrowserComponent : public juce::Component
{
public:
    using Resource = web::Resource;

    /** Which browser engine shows the page. On Linux every real back end is WebKitGTK in the
        helper process, on Windows WebView2; standIn runs no browser at all (see StandInBrowser).
    */
    enum class Backend
    {
        defaultBackend,
        webview2,
        webkitGtk,
        standIn
    };

    /** WebView2's process settings; on Linux the user-data folder becomes WebKit's
        data and cache folder and the background colour fills the view until the page paints.
        The status bar does not exist there and is ignored.
    */
    class WinWebView2
    {
    public:
        WinWebView2 withUserDataFolder (const juce::File& folder) const;
        WinWebView2 withBackgroundColour (juce::Colour colour) const;
        WinWebView2 withStatusBarDisabled() const;

        juce::File getUserDataFolder() const { return userDataFolder; }
        juce::Colour getBackgroundColour() const { return backgroundColour; }
        bool getIsStatusBarDisabled() const { return statusBarDisabled; }

    private:
        juce::File userDataFolder;
        juce::Colour backgroundColour;
        bool statusBarDisabled = false;
    };

    using EventListener = std::function<void (const juce::var& payload)>;
    using NativeFunctionCompletion = std::function<void (juce::var result)>;
    using NativeFunction =
        std::function<void (const juce::Array<juce::var>& arguments, NativeFunctionCompletion completion)>;
    using ResourceProvider = std::function<std::optional<Resource> (const juce::String& path)>;

    /** The browser's configuration, built as a chain of with... calls. */
    class Options
    {
    public:
        // JUCE 8 spells these Options::Backend and Options::WinWebView2; both spellings work.
        using Backend = WebBrowserComponent::Backend;
        using WinWebView2 = WebBrowserComponent::WinWebView2;

        Options withBackend (Backend backend) const;
        Options withWinWebView2Options (const WinWebView2& settings) const;
        Options withKeepPageLoadedWhenBrowserIsHidden() const;
        Options withNativeIntegrationEnabled (bool enabled = true) const;

        /** Calls the listener with the payload of every event the page emits under this name
            (window.__JUCE__.backend.emitEvent). Several listeners may share a name.
        */
        Options withEventListener (const juce::Identifier& eventId, EventListener listener) const;

        /** Makes the function callable from the page (its name is listed in
            window.__JUCE__.initialisationData.__juce__functions). The completion may be called
            later and from any thread; the result reaches the page from the message thread.
        */
        Options withNativeFunction (const juce::Identifier& name, NativeFunction function) const;

        /** Answers every request for a path below getResourceProviderRoot(); the path arrives as
            the page asked for it, starting with "/" ("/" itself for the root). No resource gives
            the page a 404. An allowed origin, when given, is sent as Access-Control-Allow-Origin.
            The provider is called on the component's request threads, several requests at once,
            and the component waits for the calls under way when it is destroyed.
        */
        Options withResourceProvider (ResourceProvider provider,
                                      std::optional<juce::String> allowedOrigin = std::nullopt) const;

        Backend getBackend() const { return backend; }
        const WinWebView2& getWinWebView2Options() const { return webView2; }
        bool getKeepsPageLoadedWhenBrowserIsHidden() const { return keepPageLoadedWhenHidden; }
        bool getNativeIntegrationsEnabled() const { return nativeIntegrationEnabled; }
        const std::vector<std::pair<juce::Identifier, EventListener>>& getEventListeners() const
        {
            return eventListeners;
        }
        const std::vector<std::pair<juce::Identifier, NativeFunction>>& getNativeFunctions() const
        {
            return nativeFunctions;
        }
        const ResourceProvider& getResourceProvider() const { return resourceProvider; }
        const std::optional<juce::String>& getAllowedOrigin() const { return allowedOrigin; }

    private:
        Backend backend = Backend::defaultBackend;
        WinWebView2 webView2;
        bool keepPageLoadedWhenHidden = false;
        bool nativeIntegrationEnabled = false;
        std::vector<std::pair<juce::Identifier, EventListener>> eventListeners;
        std::vector<std::pair<juce::Identifier, NativeFunction>> nativeFunctions;
        ResourceProvider resourceProvider;
        std::optional<juce::String> allowedOrigin;
    };

    WebBrowserComponent();
    explicit WebBrowserComponent (const Options& options);
    ~WebBrowserComponent() override;

    /** Loads a page. Only pages below getResourceProviderRoot() are shown; any other address
        is refused and logged.
    */
    void goToURL (const juce::String& url);

    /** Sends an event to the page's window.__JUCE__.backend listeners, as JSON. Dropped when
        this component is not visible, or when no page has loaded yet.
    */
    void emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& payload);

    /** Whether the page shown has finished loading: its scripts have run, so its listeners hear
        the events sent from now on. False from goToURL (or a reload) until then. A page commits,
        and takes events, earlier; events sent before its scripts ran find nobody listening.
    */
    bool hasPageFinishedLoading() const;

    /** Makes the page's browser let go of the pointer, then calls ready on the message thread.
        Call it before starting a native drag from a gesture that began in the page: the press
        that began it may have given the pointer to the browser, and a drag needs the pointer.
    */
    void releasePointerForNativeDrag (std::function<void()> ready);

    /** "juce://juce.backend/": the address under which the resource provider answers. */
    static juce::String getResourceProviderRoot();

    /** The address last asked for with goToURL (empty before). */
    juce::String getLastURL() const { return lastUrl; }

    /** The back end this component runs on; its kind tells whether a real browser is behind it. */
    BrowserBackend& getBackend() const { return *backend; }

    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void visibilityChanged() override;
    /** @internal */
    void parentHierarchyChanged() override;

private:
    friend class BrowserBackend;
    class Bridge;

    Options options;
    juce::String lastUrl;
    std::shared_ptr<Bridge> bridge;
    std::unique_ptr<BrowserBackend> backend;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebBrowserComponent)
};

} // namespace web
