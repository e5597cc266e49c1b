#pragma once

#include "webview/PageProtocol.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace web
{

/** What a back end reports to the page bridge of its WebBrowserComponent. Called on the message
    thread only.
*/
class PageConnection
{
public:
    virtual ~PageConnection() = default;

    /** A message the page posted through window.__JUCE__.postMessage, with the address of the
        page that posted it.
    */
    virtual void pageMessageReceived (const juce::String& messageJson, const juce::String& pageUrl) = 0;

    using ResourceAnswer = std::function<void (ResourceResponse)>;

    /** The page asked for a path below the resource-provider root. The answer is made on
        another thread and handed to answer later on that thread (or at once on the message
        thread when there is nothing to make), so answer must be safe to call from any thread
        and must not wait for the message thread; answers to several requests may come in any
        order.
    */
    virtual void resourceRequested (const juce::String& path, ResourceAnswer answer) = 0;

    /** A page has been committed to the view: from now on window.__JUCE__ exists in it. */
    virtual void pageCommitted (const juce::String& url) = 0;

    /** The page's load has finished. */
    virtual void pageLoaded (const juce::String& url) = 0;
};

/** What a back end needs to know before its page starts. */
struct BackendSettings
{
    /** Runs at the start of every page, before the page's own scripts. */
    juce::String pageStartScript;
    juce::File dataFolder;
    juce::Colour backgroundColour;
    bool statusBarDisabled = false;
};

/** The engine behind a WebBrowserComponent: either the real browser in its helper process, or
    the stand-in that tests drive. The component owns it and forwards its own geometry to it.
*/
class BrowserBackend
{
public:
    BrowserBackend (PageConnection& connectionToUse)
        : connection (connectionToUse)
    {
    }
    virtual ~BrowserBackend() = default;

    virtual void navigate (const juce::String& url) = 0;

    /** Delivers an event to window.__JUCE__.backend in the current page. */
    virtual void emitToPage (const juce::String& eventId, const juce::String& payloadJson) = 0;

    /** Throws the page away while the browser is hidden; reload brings back the last address. */
    virtual void unloadPage() {}

    /** Lets go of the pointer the page's browser may hold (a press in the page grabs it for
        the browser), then calls released on the message thread, so that a native drag can take
        the pointer. Without a browser there is nothing to let go of.
    */
    virtual void releasePointer (std::function<void()> released) { released(); }

    /** The component that shows the page (none while there is nothing to show). */
    virtual juce::Component* getViewComponent() { return nullptr; }

    /** True when no browser is behind this back end. */
    virtual bool isStandIn() const { return false; }

protected:
    PageConnection& connection;
};

} // namespace web
