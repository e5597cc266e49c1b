/*
 * Starts Edge WebView2 inside a JUCE component and connects its page to a PageConnection. The
 * start is a chain of callbacks: the loader makes an environment, the environment a controller,
 * the controller yields the browser, and the first navigation waits until the start script is
 * registered. A failure that stops this chain ends in fail(), which swaps the browser's window for
 * a view that explains the problem. Once running, page requests, messages and load events go to
 * the connection. Callbacks that use the browser object first test a shared token, because they
 * can arrive after it is gone.
 */
#include "webview/windows/WebView2Browser.h"

#include "webview/BrowserUnavailable.h"
#include "webview/VirtualHost.h"
#include "webview/windows/ComObjects.h"
#include "webview/windows/EvergreenRuntime.h"

#include "support/DiagnosticLog.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <limits>
#include <optional>

#include <shlwapi.h>

namespace web
{

namespace
{
    using namespace webview2;

    void logWebView (const juce::String& message)
    {
        alc::DiagnosticLog::getInstance().log ("[WEBVIEW] " + message);
    }

    // Eight digits in all cases: E_FAIL reads "error 0x80004005", and a call that succeeded but
    // delivered no object reads "error 0x00000000".
    juce::String describeError (HRESULT result)
    {
        return "error 0x" + juce::String::toHexString (static_cast<juce::uint32> (result)).paddedLeft ('0', 8);
    }

    // Shared by the whole process. An empty File means no override, which is how
    // getWebView2Loader() tests it.
    juce::File loaderOverride;

    /** The loader's entry point, or null when the loader is missing or is not one. The library
        stays loaded for the life of the process: browsers made through it may outlive any one
        editor.
    */
    CreateEnvironmentWithOptions findLoaderEntryPoint (const juce::File& loader)
    {
        if (! loader.existsAsFile())
            return nullptr;

        // The full path names one exact file, so Windows does not search its usual library folders
        // for the loader.
        auto* module = LoadLibraryW (loader.getFullPathName().toWideCharPointer());
        if (module == nullptr)
            return nullptr;

        auto* entryPoint = GetProcAddress (module, "CreateCoreWebView2EnvironmentWithOptions");
        // A library without this export gives null here, which the caller treats like a missing
        // loader. The step through void* avoids compiler warnings about casting between unlike
        // function types.
        return reinterpret_cast<CreateEnvironmentWithOptions> (reinterpret_cast<void*> (entryPoint));
    }

    juce::File userDataFolderFor (const BackendSettings& settings)
    {
        // WebView2's own default is beside the host's executable, which users cannot write to.
        if (settings.dataFolder != juce::File())
            return settings.dataFolder;
        // This only forms a path; nothing is created on disk here.
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("VorlaPluginBeta");
    }

    constexpr const wchar_t* containerClassName = L"VorlaWebView2Container";
    // Declared ahead because the window class below needs its address, while its body needs the
    // complete WebView2Browser type.
    LRESULT CALLBACK containerWindowProc (HWND, UINT, WPARAM, LPARAM);

    /** The window WebView2 draws into; juce::HWNDComponent makes it a child of the editor's
        window and keeps it on the component's bounds.
    */
    HWND createContainerWindow()
    {
        // Window classes belong to a module, so registering under the plug-in's own module rather
        // than the host's executable keeps the name apart from the host's classes.
        auto* instance = static_cast<HINSTANCE> (juce::Process::getCurrentModuleInstanceHandle());

        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof (windowClass);
        windowClass.lpfnWndProc = containerWindowProc;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = containerClassName;
        RegisterClassExW (&windowClass); // fails harmlessly when an earlier browser registered it

        // Created without WS_VISIBLE, without a parent and one pixel in size, so nothing appears
        // on screen before the component adopts it and gives it real bounds.
        return CreateWindowExW (0, containerClassName, L"", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 1, 1, nullptr, nullptr,
                                instance, nullptr);
    }

    // A browser is starting, running or failed. While starting, navigate() only records the
    // address and emitToPage() does nothing until webView exists. After fail(), webView is null
    // again, so calls from the owner have no effect on a page and getViewComponent() returns the
    // problem view.
    class WebView2Browser : public BrowserBackend
    {
    public:
        WebView2Browser (PageConnection& connectionToUse, const BackendSettings& settingsToUse,
                         juce::Component& viewToUse, CreateEnvironmentWithOptions createEnvironment)
            : BrowserBackend (connectionToUse),
              settings (settingsToUse),
              view (viewToUse)
        {
            container.setHWND (createContainerWindow());
            // Lets containerWindowProc find this object. Messages sent while the window was being
            // created saw a null pointer and took the default path.
            SetWindowLongPtrW (containerWindow(), GWLP_USERDATA, reinterpret_cast<LONG_PTR> (this));
            view.addAndMakeVisible (container);
            container.setBounds (view.getLocalBounds());

            const auto dataFolder = userDataFolderFor (settings);
            // The completion can come after this object has been deleted. The lambda holds only a
            // weak reference to the token, so it can find that out without touching this.
            const auto created = makeCallback<EnvironmentCompletedHandler> (
                [this, alive = std::weak_ptr<bool> (alive)] (HRESULT result, Environment* environmentMade)
                {
                    if (! alive.expired())
                        environmentCreated (result, environmentMade);
                });

            // The null folder selects the installed runtime and the null options keep its
            // defaults. Success here means only that the request was accepted; the environment
            // itself comes through the handler.
            const auto result =
                createEnvironment (nullptr, dataFolder.getFullPathName().toWideCharPointer(), nullptr, created.get());
            if (FAILED (result))
                fail (problemForStartError (result), describeError (result));
        }

        ~WebView2Browser() override
        {
            // The order matters. Expiring the token first silences callbacks that closing might
            // set off, and clearing the window's pointer stops WM_SIZE from reaching a
            // half-destroyed object; only then is the browser closed.
            alive.reset();
            if (auto* window = containerWindow())
                SetWindowLongPtrW (window, GWLP_USERDATA, 0);
            if (controller)
                controller->Close();
        }

        void navigate (const juce::String& url) override
        {
            // Recorded even when it cannot be loaded yet. Of two calls made during the start, only
            // the second address is loaded, once the script callback runs.
            pendingUrl = url;
            if (webView && scriptInstalled)
                webView->Navigate (virtualHost::toBrowserUrl (url).toWideCharPointer());
        }

        void emitToPage (const juce::String& eventId, const juce::String& payloadJson) override
        {
            // Events sent before the browser exists are dropped, not queued.
            if (webView)
                webView->ExecuteScript (protocol::makeEmitScript (eventId, payloadJson).toWideCharPointer(),
                                        ignoreScriptResult.get());
        }

        void unloadPage() override
        {
            // Until scriptInstalled is set, navigate() has loaded nothing, so there is no page to
            // replace.
            if (webView && scriptInstalled)
                webView->Navigate (L"about:blank");
        }

        juce::Component* getViewComponent() override
        {
            // The answer can change after construction, since a start may fail in a later
            // callback. The cast gives both branches one common pointer type.
            return problem.has_value() ? static_cast<juce::Component*> (&*problem) : &container;
        }

        void fitControllerToContainer()
        {
            // Called on WM_SIZE and once when the controller arrives; sizes that came earlier are
            // covered by that second call. A client rectangle starts at 0,0, so a window 800 by
            // 600 gives {0, 0, 800, 600} and the browser fills it.
            RECT bounds {};
            if (controller && GetClientRect (containerWindow(), &bounds))
                controller->put_Bounds (bounds);
        }

    private:
        // Null after fail() has taken the window away from the component, so callers that may run
        // later test it.
        HWND containerWindow() const { return static_cast<HWND> (container.getHWND()); }

        void fail (BrowserProblem kind, const juce::String& detail)
        {
            // The common end of a failed start, reached from the constructor or from a later
            // callback. It leaves controller, webView and the container's window null, which the
            // destructor and the public methods test for.
            logWebView ("WebView2 did not start (" + detail + "); showing what to install");

            // Detach the window first, so that size messages caused by the steps below no longer
            // lead back here.
            if (auto* window = containerWindow())
                SetWindowLongPtrW (window, GWLP_USERDATA, 0);
            // Close the controller while its parent window still exists and before the last
            // reference held here is dropped.
            if (controller)
                controller->Close();
            controller = {};
            webView = {};
            container.setHWND (nullptr);
            view.removeChildComponent (&container);

            // Built only now, so problem having a value is also the sign of failure that
            // getViewComponent() reads.
            problem.emplace (describeBrowserProblem (kind, detail));
            view.addAndMakeVisible (*problem);
            problem->setBounds (view.getLocalBounds());
        }

        template <typename Function> auto whileAlive (Function function)
        {
            // Wraps a function so that it does nothing once the destructor has reset the token.
            // The wrapper keeps its own copy of the function, because it outlives this call. Test
            // and call are not locked together: this relies on WebView2 delivering callbacks on
            // the thread that created it, where the object must also be destroyed.
            return [function, alive = std::weak_ptr<bool> (alive)] (auto... args)
            {
                if (! alive.expired())
                    function (args...);
            };
        }

        void environmentCreated (HRESULT result, Environment* environmentMade)
        {
            if (FAILED (result) || environmentMade == nullptr)
            {
                // Errors at this stage go through problemForStartError to choose what the user is
                // told; failures in the later steps are reported as startFailed.
                fail (problemForStartError (result), describeError (result));
                return;
            }

            // The argument is only borrowed for this call, so take a reference. It is needed long
            // after the start too: respond() makes its answers through it.
            environment = ComRef<Environment>::share (environmentMade);
            const auto created = makeCallback<ControllerCompletedHandler> (
                whileAlive ([this] (HRESULT controllerResult, Controller* controllerMade)
                            { controllerCreated (controllerResult, controllerMade); }));

            // The window passed here becomes the browser's parent, which is why it had to exist
            // before the environment was requested.
            const auto requested = environment->CreateCoreWebView2Controller (containerWindow(), created.get());
            if (FAILED (requested))
                fail (BrowserProblem::startFailed, describeError (requested));
        }

        void controllerCreated (HRESULT result, Controller* controllerMade)
        {
            if (FAILED (result) || controllerMade == nullptr)
            {
                fail (BrowserProblem::startFailed, describeError (result));
                return;
            }

            controller = ComRef<Controller>::share (controllerMade);
            // put() hands over an empty slot that receives a new reference. The second test covers
            // a call that reports success but yields nothing.
            if (FAILED (controller->get_CoreWebView2 (webView.put())) || ! webView)
            {
                fail (BrowserProblem::startFailed, "no browser in its controller");
                return;
            }

            // Settings, handlers and the resource filter go in before anything is navigated, so
            // the first page is served and watched like later ones.
            applySettings();
            listenToThePage();
            fitControllerToContainer();
            controller->put_IsVisible (TRUE);

            // The bridge must exist before the first page's scripts run: navigate once it is in.
            const auto installed = makeCallback<AddScriptCompletedHandler> (whileAlive (
                [this] (HRESULT scriptResult, LPCWSTR)
                {
                    // A failure reported here is logged but does not stop the start: the page is
                    // still loaded, without the bridge.
                    if (FAILED (scriptResult))
                        logWebView ("WARNING: the page bridge was not installed (" + describeError (scriptResult) +
                                    ")");
                    scriptInstalled = true;
                    // If no address has been given yet there is nothing to load, and the next
                    // navigate() call goes straight to the browser.
                    if (pendingUrl.isNotEmpty())
                        navigate (pendingUrl);
                }));

            // Unlike a failure reported to the callback, a refused request means the callback
            // cannot be counted on, and without it nothing would ever be navigated.
            if (FAILED (webView->AddScriptToExecuteOnDocumentCreated (settings.pageStartScript.toWideCharPointer(),
                                                                      installed.get())))
                fail (BrowserProblem::startFailed, "the page bridge could not be installed");
        }

        void applySettings()
        {
            ComRef<Settings> browserSettings;
            if (SUCCEEDED (webView->get_Settings (browserSettings.put())) && browserSettings)
            {
                // Web messages are how the page's bridge reaches messageReceived().
                browserSettings->put_IsWebMessageEnabled (TRUE);
                browserSettings->put_IsStatusBarEnabled (settings.statusBarDisabled ? FALSE : TRUE);
            }

            // A runtime that does not know this newer interface fails the QueryInterface call and
            // keeps its default background. Any partly transparent colour is made opaque: alpha
            // 128 with red 10, green 20, blue 30 is sent as {255, 10, 20, 30}.
            ComRef<Controller2> controller2;
            const auto colour = settings.backgroundColour;
            if (! colour.isTransparent() &&
                SUCCEEDED (controller->QueryInterface (iidController2, reinterpret_cast<void**> (controller2.put()))))
            {
                // WebView2 takes only opaque or fully transparent backgrounds.
                controller2->put_DefaultBackgroundColor ({255, colour.getRed(), colour.getGreen(), colour.getBlue()});
            }
        }

        void listenToThePage()
        {
            // One token serves for all the calls and is overwritten by each, since no handler is
            // removed individually. Each handler passed below loses its local reference at the end
            // of its statement; the browser's own reference keeps it.
            EventToken token {};

            // WebResourceRequested is raised only for addresses that match a registered filter, so
            // without this line the handler below would stay silent.
            webView->AddWebResourceRequestedFilter (juce::String (virtualHost::requestFilter).toWideCharPointer(),
                                                    webResourceContextAll);
            webView->add_WebResourceRequested (
                makeCallback<WebResourceRequestedHandler> (
                    whileAlive ([this] (WebView*, WebResourceRequestedEventArgs* args) { resourceRequested (args); }))
                    .get(),
                &token);

            webView->add_WebMessageReceived (
                makeCallback<WebMessageReceivedHandler> (
                    whileAlive ([this] (WebView*, WebMessageReceivedEventArgs* args) { messageReceived (args); }))
                    .get(),
                &token);

            webView->add_NavigationStarting (
                makeCallback<NavigationStartingHandler> (
                    whileAlive ([] (WebView*, NavigationStartingEventArgs* args) { refuseForeignNavigation (args); }))
                    .get(),
                &token);

            // This event comes when a new document replaces the old one, before its content loads,
            // so the connection hears of a page here and again in navigationCompleted() if it
            // loads.
            webView->add_ContentLoading (
                makeCallback<ContentLoadingHandler> (
                    whileAlive ([this] (WebView*, IUnknown*) { connection.pageCommitted (currentUrl()); }))
                    .get(),
                &token);

            webView->add_NavigationCompleted (
                makeCallback<NavigationCompletedHandler> (
                    whileAlive ([this] (WebView*, NavigationCompletedEventArgs* args) { navigationCompleted (args); }))
                    .get(),
                &token);

            // No whileAlive here: the function uses nothing of this object.
            webView->add_NewWindowRequested (makeCallback<NewWindowRequestedHandler> (
                                                 [] (WebView*, NewWindowRequestedEventArgs* args)
                                                 {
                                                     LPWSTR uri = nullptr;
                                                     args->get_Uri (&uri);
                                                     logWebView ("refused to open a window for " + takeText (uri));
                                                     // Marked as handled with no replacement window
                                                     // supplied, the request ends there and no window
                                                     // opens.
                                                     args->put_Handled (TRUE);
                                                 })
                                                 .get(),
                                             &token);
        }

        /** The page's address as the component names it (under resourceProviderRoot). */
        juce::String currentUrl() const
        {
            // Starts as null so that a failed get_Source leaves takeText a value it handles.
            LPWSTR source = nullptr;
            webView->get_Source (&source);
            return virtualHost::toComponentUrl (takeText (source));
        }

        static void refuseForeignNavigation (NavigationStartingEventArgs* args)
        {
            // Only the plug-in's own pages are shown, in this view; links to the outside are the
            // page's business (it asks the plug-in to open them in the user's browser).
            LPWSTR uri = nullptr;
            args->get_Uri (&uri);
            const auto url = takeText (uri);
            if (virtualHost::isAllowedNavigation (url))
                return;

            // Must be set before the handler returns, which is when the browser goes on with the
            // navigation.
            args->put_Cancel (TRUE);
            logWebView ("refused to show a page outside the resource root: " + url);
        }

        void navigationCompleted (NavigationCompletedEventArgs* args)
        {
            // FALSE beforehand, so a failed query counts as a page that did not load.
            BOOL succeeded = FALSE;
            args->get_IsSuccess (&succeeded);
            if (succeeded)
            {
                connection.pageLoaded (currentUrl());
                return;
            }

            int status = 0;
            args->get_WebErrorStatus (&status);
            // A failed load is only logged; the connection gets no pageLoaded call for it.
            logWebView ("the page did not load: " + currentUrl() + " (web error " + juce::String (status) + ")");
        }

        void messageReceived (WebMessageReceivedEventArgs* args)
        {
            // The sender's address comes from the message itself rather than from currentUrl(), so
            // it stays right even if the view has moved on, and it is passed along with the text.
            LPWSTR source = nullptr;
            args->get_Source (&source);
            const auto pageUrl = virtualHost::toComponentUrl (takeText (source));

            // The bridge posts JSON text; anything else is not from it.
            LPWSTR text = nullptr;
            if (FAILED (args->TryGetWebMessageAsString (&text)))
            {
                // Called only to free the text if any was returned; null is fine.
                takeText (text);
                logWebView ("WARNING: ignored a page message that is not text");
                return;
            }

            connection.pageMessageReceived (takeText (text), pageUrl);
        }

        void resourceRequested (WebResourceRequestedEventArgs* args)
        {
            ComRef<WebResourceRequest> request;
            LPWSTR uri = nullptr;
            // Returning without a response or a deferral leaves the request to the browser's
            // normal handling.
            if (FAILED (args->get_Request (request.put())) || ! request || FAILED (request->get_Uri (&uri)))
                return;

            const auto url = virtualHost::toComponentUrl (takeText (uri));
            if (! protocol::isUnderResourceProviderRoot (url))
            {
                // Answered at once, so no deferral is taken. The connection is not asked about
                // addresses outside the root.
                respond (*args, protocol::makeResourceResponse (std::nullopt, std::nullopt));
                return;
            }

            // Answered later, on the message thread: the browser waits for the deferral.
            ComRef<Deferral> deferral;
            if (FAILED (args->GetDeferral (deferral.put())) || ! deferral)
                return;

            // The answer may come after this handler has returned, so the function holds
            // references of its own to the arguments and the deferral. The address is reduced to a
            // provider path first.
            connection.resourceRequested (protocol::providerPathForUrl (url),
                                          [this, alive = std::weak_ptr<bool> (alive),
                                           heldArgs = ComRef<WebResourceRequestedEventArgs>::share (args),
                                           deferral] (ResourceResponse response)
                                          {
                                              // With the browser gone there is no environment to
                                              // make an answer with; the held references are
                                              // simply released.
                                              if (alive.expired())
                                                  return;
                                              // The response must be set before Complete(), which
                                              // tells the browser to stop waiting and use what is
                                              // there.
                                              respond (*heldArgs.get(), std::move (response));
                                              deferral->Complete();
                                          });
        }

        void respond (WebResourceRequestedEventArgs& args, const ResourceResponse& response)
        {
            // A memory stream holds at most 4 GB; the page gets the same answer as for a file
            // that is not there.
            if (response.body.size() > std::numeric_limits<UINT>::max())
            {
                // The size below is cast to 32 bits: a body of 4294967296 bytes would become 0 and
                // be sent as an empty answer.
                logWebView ("WARNING: an answer of " + juce::String (static_cast<juce::int64> (response.body.size())) +
                            " bytes is more than the browser takes; answered as missing");
                respond (args, protocol::makeResourceResponse (std::nullopt, std::nullopt));
                return;
            }

            // SHCreateMemStream copies the bytes and returns a new reference, so response may go
            // away once this method returns.
            ComRef<IStream> body;
            *body.put() = SHCreateMemStream (reinterpret_cast<const BYTE*> (response.body.data()),
                                             static_cast<UINT> (response.body.size()));

            ComRef<WebResourceResponse> made;
            // The strings made for the reason and the headers live until the end of this
            // statement, which is as long as their pointers are used.
            const auto result = environment->CreateWebResourceResponse (
                body.get(), response.status, virtualHost::reasonPhrase (response.status).toWideCharPointer(),
                virtualHost::toHeaderBlock (response.headers).toWideCharPointer(), made.put());

            // Nothing is set on the arguments in this case, but a deferred caller still completes
            // its deferral, so the request does not hang.
            if (FAILED (result) || ! made)
            {
                logWebView ("WARNING: could not answer a page request (" + describeError (result) + ")");
                return;
            }

            args.put_Response (made.get());
        }

        // A copy, because the start script and the background colour are read in callbacks that
        // run after the constructor has returned.
        BackendSettings settings;
        // Not owned; it must outlive this object, since fail() can still add a child to it later.
        juce::Component& view;
        juce::HWNDComponent container;
        std::optional<BrowserUnavailableView> problem;

        ComRef<Environment> environment;
        ComRef<Controller> controller;
        ComRef<WebView> webView;
        // One handler for every ExecuteScript call. It does nothing with the result, so it needs
        // no token.
        const ComRef<ExecuteScriptCompletedHandler> ignoreScriptResult =
            makeCallback<ExecuteScriptCompletedHandler> ([] (HRESULT, LPCWSTR) {});

        juce::String pendingUrl;
        // Set when the script callback has run, even if that reported an error; from then on
        // navigate() loads directly.
        bool scriptInstalled = false;
        // Only its lifetime counts, not its value. This is the sole owning pointer; callbacks hold
        // weak ones, so resetting it expires them all at once.
        std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    };

    LRESULT CALLBACK containerWindowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // The pointer is null before the constructor sets it and after fail() or the destructor
        // clears it. The message goes on to the default handling either way.
        if (message == WM_SIZE)
            if (auto* browser = reinterpret_cast<WebView2Browser*> (GetWindowLongPtrW (window, GWLP_USERDATA)))
                browser->fitControllerToContainer();

        return DefWindowProcW (window, message, wParam, lParam);
    }
} // namespace

juce::File getWebView2Loader()
{
    if (loaderOverride != juce::File())
        return loaderOverride;

    // Inside a plug-in this is the module (.vst3), so the loader is found in the bundle's
    // Contents/x86_64-win; in the Standalone and in tests, beside the executable.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("WebView2Loader.dll");
}

void setWebView2LoaderForTesting (const juce::File& loader)
{
    loaderOverride = loader;
}

std::unique_ptr<BrowserBackend> createWebView2Browser (PageConnection& connection, const BackendSettings& settings,
                                                       juce::Component& view)
{
    const auto loader = getWebView2Loader();
    // Null covers both a missing file and a library without the entry point. Problems after this
    // point are dealt with inside WebView2Browser.
    if (auto createEnvironment = findLoaderEntryPoint (loader))
    {
        logWebView ("starting WebView2 through " + loader.getFullPathName());
        return std::make_unique<WebView2Browser> (connection, settings, view, createEnvironment);
    }

    // Without the loader nothing can ask the runtime; say which of the two the user lacks.
    const auto runtimeVersion = findInstalledWebView2Runtime();
    // When both are absent the runtime is named, as the version is tested first. A loader that
    // exists but cannot be used also counts as loaderMissing.
    const auto problem = runtimeVersion.isEmpty() ? BrowserProblem::runtimeMissing : BrowserProblem::loaderMissing;
    logWebView (runtimeVersion.isEmpty()
                    ? juce::String ("no Microsoft Edge WebView2 Runtime is installed; showing what to install")
                    : "WebView2 runtime " + runtimeVersion + " is installed but " + loader.getFullPathName() +
                          " is missing or has no entry point");

    // The path is passed as detail only when the loader is the problem; a missing runtime has no
    // file to name.
    return std::make_unique<UnavailableBrowser> (
        connection, view,
        describeBrowserProblem (problem,
                                problem == BrowserProblem::loaderMissing ? loader.getFullPathName() : juce::String()));
}

} // namespace web
