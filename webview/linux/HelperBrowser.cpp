/*
 * Shows a web page that runs in a child process and makes it look like any other BrowserBackend.
 * Calls from the owner become frames that HelperProcess queues for the child. Frames coming back
 * are checked on the message thread and become calls to the PageConnection, an embedded window or
 * a finished pointer release. Resource answers take a path of their own, straight into the
 * process's FrameOutbox from the thread that has the answer. Without a running helper, outgoing
 * calls do nothing, except that releasePointer calls back at once.
 */
#include "webview/linux/HelperBrowser.h"

#include "webview/linux/FrameFields.h"
#include "webview/linux/HelperProcess.h"
#include "webview/linux/X11ErrorTrap.h"

#include "support/DiagnosticLog.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <map>
#include <memory>

#include <unistd.h>

namespace web
{

namespace
{
    juce::File helperOverride;

    void logWebView (const juce::String& message)
    {
        alc::DiagnosticLog::getInstance().log ("[WEBVIEW] " + message);
    }

    // The view borrows the string's own storage, so the string has to outlive it. The length
    // counts bytes, not characters, and leaves out the terminator: "é" gives 2.
    std::string_view asView (const juce::String& text)
    {
        return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
    }

    /** Text the channel has checked (well-formed UTF-8, shorter than a frame). */
    juce::String fromChannel (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }

    /** The page runs in the helper; its GtkPlug is embedded here once the helper reports it. */
    class HelperBrowser : public BrowserBackend
    {
    public:
        // The callbacks capture this while later members are not built yet. That works because no
        // thread exists until the body calls start, when every member is ready.
        HelperBrowser (PageConnection& connectionToUse, const BackendSettings& settings, juce::Component& viewToUse)
            : BrowserBackend (connectionToUse),
              view (viewToUse),
              process ({[this] (channel::Frame frame) { frameReceived (std::move (frame)); },
                        [this] (const juce::String& reason) { helperEnded (reason); }})
        {
            const auto helper = getHelperExecutable();

            juce::StringArray arguments {"--parent-pid=" + juce::String (static_cast<int> (::getpid()))};
            if (settings.dataFolder != juce::File())
                arguments.add ("--data-folder=" + settings.dataFolder.getFullPathName());
            // A fully transparent colour counts as none and the option is left out. Otherwise the
            // colour goes over as eight hex digits with alpha first, so opaque black is FF000000.
            if (! settings.backgroundColour.isTransparent())
                arguments.add ("--background=" + settings.backgroundColour.toDisplayString (true));

            running = process.start (helper, arguments);
            if (! running)
            {
                logWebView ("browser helper not started: " + process.getError());
                return;
            }

            logWebView ("browser helper started: " + helper.getFullPathName() + " (pid " +
                        juce::String (static_cast<int> (process.getProcessId())) + ")");

            // Queued before the constructor returns, so it goes ahead of any navigate: the outbox
            // keeps the order in which frames were queued.
            if (settings.pageStartScript.isNotEmpty())
                send (channel::FrameType::setPageStartScript,
                      channel::Writer().string (asView (settings.pageStartScript)));
        }

        // Releases still pending are dropped without being called back. The members go after this
        // body has run, and the destructor of process then asks the helper to quit and waits for
        // it.
        ~HelperBrowser() override
        {
            // The plug window goes away with the helper; let go of it before the helper quits.
            releaseEmbedded();
        }

        void navigate (const juce::String& url) override
        {
            send (channel::FrameType::navigate, channel::Writer().string (asView (url)));
        }

        void emitToPage (const juce::String& eventId, const juce::String& payloadJson) override
        {
            const auto script = protocol::makeEmitScript (eventId, payloadJson);
            send (channel::FrameType::evaluateScript, channel::Writer().string (asView (script)));
        }

        void unloadPage() override { send (channel::FrameType::unloadPage, {}); }

        // Asks the helper to let go of the pointer and calls back when it has. The answer, the
        // timeout and the end of the helper all lead to finishRelease, and whichever comes first
        // takes the entry, so the callback runs at most once.
        void releasePointer (std::function<void()> released) override
        {
            if (! running)
            {
                released();
                return;
            }

            // The token ties an answer to its own request. If release 1 times out and release 2 is
            // then asked for, a late answer to 1 finds no entry and does not finish 2 too early.
            const auto token = ++lastReleaseToken;
            pendingReleases[token] = std::move (released);
            send (channel::FrameType::releasePointer, channel::Writer().u32 (token));

            // A helper too busy to answer must not leave the drag waiting for ever.
            juce::Timer::callAfterDelay (releaseTimeoutMs,
                                         [alive = std::weak_ptr<bool> (alive), this, token]
                                         {
                                             // The delayed call cannot be taken back and may fire
                                             // after this object is gone. The weak pointer has
                                             // expired by then, which keeps this from being
                                             // touched.
                                             if (! alive.expired())
                                                 finishRelease (token);
                                         });
        }

        // Null until the helper has reported its window, and again once the helper has ended.
        juce::Component* getViewComponent() override { return embedded.get(); }

    private:
        // The way out for everything but resource answers. Head and tail are copied into the
        // queue, so callers may pass temporaries and views of short-lived strings.
        void send (channel::FrameType type, const channel::Writer& head, std::string_view tail = {})
        {
            if (! running)
                return;

            // HelperProcess would refuse such a frame as well, but without a word; asking first
            // puts it in the log.
            if (! head.fits (tail.size()))
            {
                logWebView ("WARNING: a frame of type " + juce::String (static_cast<int> (type)) + " with " +
                            juce::String (static_cast<juce::int64> (head.data().size() + tail.size())) +
                            " bytes or more is too large for the channel; not sent");
                return;
            }

            // The result can be ignored: with the size checked, a refusal means the channel is
            // over, and helperEnded hears of that separately.
            process.send (type, head.data(), tail);
        }

        // Runs on the message thread, as HelperProcess promises, so the members used from here
        // need no lock.
        void frameReceived (channel::Frame frame)
        {
            // Everything the helper sends comes from the page or WebKit: check it all before
            // any of it becomes a juce::String (whose UTF-8 reading trusts its input).
            const auto fields = channel::readFrameFields (frame);
            // Only this frame is dropped. The decoder has already found where it ends, so the next
            // one is read as usual.
            if (! fields.has_value())
            {
                logWebView ("WARNING: dropped a malformed frame from the browser helper (type " +
                            juce::String (static_cast<int> (frame.type)) + ", " +
                            juce::String (static_cast<juce::int64> (frame.body.size())) + " bytes)");
                return;
            }

            switch (frame.type)
            {
                case channel::FrameType::ready:
                    embed (static_cast<unsigned long> (fields->number));
                    break;

                case channel::FrameType::resourceRequest:
                    answerResourceRequest (static_cast<std::uint32_t> (fields->number), fromChannel (fields->text));
                    break;

                case channel::FrameType::pageMessage:
                    connection.pageMessageReceived (fromChannel (fields->text), fromChannel (fields->pageUrl));
                    break;

                case channel::FrameType::pageLoadEvent:
                    if (fields->number == static_cast<std::uint32_t> (channel::LoadEvent::committed))
                        connection.pageCommitted (fromChannel (fields->text));
                    else
                        connection.pageLoaded (fromChannel (fields->text));
                    break;

                case channel::FrameType::failure:
                    logWebView (fromChannel (fields->text));
                    break;

                case channel::FrameType::pointerReleased:
                    finishRelease (static_cast<std::uint32_t> (fields->number));
                    break;

                case channel::FrameType::navigationRefused:
                    logWebView ("refused to show a page outside the resource root: " + fromChannel (fields->text));
                    break;

                // Types that travel towards the helper, such as navigate or quit, pass the check
                // above when well formed. Coming from the helper they mean nothing and are
                // ignored.
                default:
                    break;
            }
        }

        void answerResourceRequest (std::uint32_t requestId, const juce::String& uri)
        {
            // The answer below captures this shared pointer and not this, so it may arrive after
            // the browser has been destroyed.
            auto outbox = process.getOutbox();
            if (! protocol::isUnderResourceProviderRoot (uri))
            {
                // Answered at once as missing, with no allowed origin, and the connection is never
                // asked. The helper still gets an answer for its request id.
                sendResourceResponse (outbox.get(), requestId, uri,
                                      protocol::makeResourceResponse (std::nullopt, std::nullopt));
                return;
            }

            // Answered later, maybe out of order and on a request thread, which writes the body
            // itself: the message thread never carries tens of megabytes. The helper matches
            // answers by their id; a closed outbox drops an answer to a helper that is gone.
            connection.resourceRequested (protocol::providerPathForUrl (uri),
                                          [outbox, requestId, uri] (auto response) {
                                              sendResourceResponse (outbox.get(), requestId, uri, std::move (response));
                                          });
        }

        // Static because it may run on another thread, or after the browser is gone: it must work
        // from its arguments alone and touch no member.
        static void sendResourceResponse (FrameOutbox* outbox, std::uint32_t requestId, const juce::String& uri,
                                          ResourceResponse response)
        {
            if (outbox == nullptr)
                return;

            // Built before the size check because the headers count towards the frame's size along
            // with the body.
            auto head = responseHead (requestId, response);
            if (! head.fits (response.body.size()))
            {
                // The page gets the same answer as for a file that is not there, and the
                // channel carries on.
                logWebView ("WARNING: " + uri + " is " +
                            juce::String (static_cast<juce::int64> (response.body.size())) +
                            " bytes, more than the channel to the browser carries; answered as missing");
                // The allowed origin is read from the old response before the assignment replaces
                // it. Keeping it lets a page of another origin see the missing status instead of a
                // blocked request. The head is then built again, as status and headers have
                // changed.
                response = protocol::makeResourceResponse (std::nullopt, allowedOriginOf (response));
                head = responseHead (requestId, response);
            }

            // The body is moved, so its bytes are not copied on the way to the writer thread.
            outbox->send (channel::FrameType::resourceResponse, head.data(), std::move (response.body));
        }

        // Takes the first header whose name matches in exact case, and gives nothing when there is
        // none.
        static std::optional<juce::String> allowedOriginOf (const ResourceResponse& response)
        {
            for (const auto& [name, value] : response.headers)
                if (name == "Access-Control-Allow-Origin")
                    return value;
            return std::nullopt;
        }

        // Writes what readResourceResponse in FrameFields.cpp reads, in the same order, so the two
        // must change together. Two headers, for example, give the id, the status, the count 2 and
        // then four strings. The body is not part of it and follows as the frame's tail.
        static channel::Writer responseHead (std::uint32_t requestId, const ResourceResponse& response)
        {
            channel::Writer head;
            head.u32 (requestId)
                .u32 (static_cast<std::uint32_t> (response.status))
                .u32 (static_cast<std::uint32_t> (response.headers.size()));
            for (const auto& [name, value] : response.headers)
                head.string (asView (name)).string (asView (value));
            return head;
        }

        void embed (unsigned long plugWindow)
        {
            // The helper may already be gone again, and its window with it.
            withX11ErrorsIgnored (
                [&]
                {
                    // The first flag lets the page take keyboard focus; the second keeps the
                    // helper's window from resizing the component, whose size is taken from the
                    // view.
                    embedded = std::make_unique<juce::XEmbedComponent> (plugWindow, true, false);
                    view.addAndMakeVisible (*embedded);
                    embedded->setBounds (view.getLocalBounds());
                });
        }

        // Called both when the helper ends and from the destructor; the null check makes the
        // second call do nothing.
        void releaseEmbedded()
        {
            if (embedded == nullptr)
                return;

            withX11ErrorsIgnored (
                [&]
                {
                    // The foreign window is detached before the component that holds it is
                    // destroyed. Both happen with X errors ignored, as the helper may have taken
                    // its window along already.
                    embedded->removeClient();
                    embedded.reset();
                });
        }

        // Completes one release, or does nothing when its token has been dealt with before.
        void finishRelease (std::uint32_t token)
        {
            const auto pending = pendingReleases.find (token);
            if (pending == pendingReleases.end())
                return;

            // Moved out and erased before the call, so the callback may ask for another release
            // while it runs and a repeated finish finds no entry.
            auto released = std::move (pending->second);
            pendingReleases.erase (pending);
            released();
        }

        void helperEnded (const juce::String& reason)
        {
            // Has to be cleared before the callbacks below run. A callback that asks for a new
            // release is then answered at once instead of adding an entry, so the loop comes to an
            // end.
            running = false;
            logWebView ("browser helper ended (" + reason + ")");

            // A helper that is gone holds no grab any more.
            while (! pendingReleases.empty())
                finishRelease (pendingReleases.begin()->first);

            releaseEmbedded();
            // The area that the embedded window covered has to be drawn by the view again.
            view.repaint();
        }

        juce::Component& view;
        std::unique_ptr<juce::XEmbedComponent> embedded;
        HelperProcess process;
        bool running = false;

        static constexpr int releaseTimeoutMs = 500;
        // Sorted by token, so when the helper ends the oldest release is finished first.
        std::map<std::uint32_t, std::function<void()>> pendingReleases;
        std::uint32_t lastReleaseToken = 0;
        // Its value is never read; only its lifetime matters. Being the last member it is
        // destroyed first, so it has expired before process starts its wait for the helper.
        std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    };
} // namespace

juce::File getHelperExecutable()
{
    if (helperOverride != juce::File())
        return helperOverride;

    // Inside a plug-in this is the module (.so), so the helper is found in the bundle's
    // Contents/x86_64-linux; in the Standalone and in tests, beside the executable.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("vorla-webview-helper");
}

// Read when a browser is constructed, so a change reaches later browsers and leaves a running one
// with its helper.
void setHelperExecutableForTesting (const juce::File& helper)
{
    helperOverride = helper;
}

// The browser keeps a reference to the view, which has to outlive it. The settings are needed only
// during construction.
std::unique_ptr<BrowserBackend> createHelperBrowser (PageConnection& connection, const BackendSettings& settings,
                                                     juce::Component& view)
{
    return std::make_unique<HelperBrowser> (connection, settings, view);
}

} // namespace web
