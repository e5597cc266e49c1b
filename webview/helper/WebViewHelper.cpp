// The browser helper: a small GTK 3 + WebKitGTK program that the plug-in starts for each open
// editor. It shows one web view in a GtkPlug (embedded by the plug-in through XEmbed), answers
// the page's juce:// requests by asking the plug-in over the channel on file descriptor 3, and
// passes the page's bridge messages back. It exits when the channel closes or the plug-in dies.

#include "webview/PageProtocolConstants.h"
#include "webview/linux/ChannelFrames.h"
#include "webview/linux/FrameFields.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{
using web::channel::FrameType;

int channelFd = 3;
WebKitWebView* webView = nullptr;
WebKitUserContentManager* contentManager = nullptr;
std::map<std::uint32_t, WebKitURISchemeRequest*> pendingRequests;
std::uint32_t nextRequestId = 1;

std::mutex queueLock;
std::deque<web::channel::Frame> incoming;
bool channelClosed = false;
std::atomic<bool> drainScheduled {false};

void reportFailure (const std::string& text);

/** False, with nothing sent, when the frame is too large for the channel. */
bool send (FrameType type, const web::channel::Writer& head = {})
{
    if (! head.fits())
    {
        reportFailure ("WARNING: the browser helper dropped a frame of type " +
                       std::to_string (static_cast<int> (type)) + " too large for the channel (" +
                       std::to_string (head.data().size()) + " bytes or more)");
        return false;
    }

    // A failed write means the plug-in is gone; the reader sees end-of-file and quits.
    web::channel::sendFrame (channelFd, type, head.data());
    return true;
}

void reportFailure (const std::string& text)
{
    send (FrameType::failure, web::channel::Writer().string (text));
}

bool startsWith (const char* text, const char* prefix)
{
    return text != nullptr && std::strncmp (text, prefix, std::strlen (prefix)) == 0;
}

bool isUnderRoot (const char* uri)
{
    return g_ascii_strncasecmp (uri != nullptr ? uri : "", web::protocol::resourceProviderRoot,
                                std::strlen (web::protocol::resourceProviderRoot)) == 0;
}

//==============================================================================
void onSchemeRequest (WebKitURISchemeRequest* request, gpointer)
{
    const auto requestId = nextRequestId++;
    const char* uri = webkit_uri_scheme_request_get_uri (request);
    if (! send (FrameType::resourceRequest, web::channel::Writer().u32 (requestId).string (uri != nullptr ? uri : "")))
    {
        GError* error = g_error_new_literal (G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "address too long");
        webkit_uri_scheme_request_finish_error (request, error);
        g_error_free (error);
        return;
    }
    pendingRequests[requestId] = WEBKIT_URI_SCHEME_REQUEST (g_object_ref (request));
}

void answerRequest (web::channel::Frame& frame, const web::channel::FrameFields& fields)
{
    const auto found = pendingRequests.find (static_cast<std::uint32_t> (fields.number));
    if (found == pendingRequests.end())
        return;
    auto* request = found->second;
    pendingRequests.erase (found);

    auto* headers = soup_message_headers_new (SOUP_MESSAGE_HEADERS_RESPONSE);
    std::string contentType;
    for (const auto& [name, value] : fields.headers)
    {
        if (g_ascii_strcasecmp (name.c_str(), "Content-Type") == 0)
            contentType = value;
        soup_message_headers_append (headers, name.c_str(), value.c_str());
    }

    // The frame's tail is the body: hand the bytes to WebKit without another copy.
    const auto bodyOffset = static_cast<size_t> (fields.body.data() - frame.body.data());
    auto* owned = new std::string (std::move (frame.body));
    auto* bytes = g_bytes_new_with_free_func (
        owned->data() + bodyOffset, owned->size() - bodyOffset,
        [] (gpointer data) { delete static_cast<std::string*> (data); }, owned);
    const auto length = static_cast<gint64> (g_bytes_get_size (bytes));
    auto* stream = g_memory_input_stream_new_from_bytes (bytes);
    g_bytes_unref (bytes);

    auto* response = webkit_uri_scheme_response_new (stream, length);
    webkit_uri_scheme_response_set_status (response, fields.status, nullptr);
    if (! contentType.empty())
        webkit_uri_scheme_response_set_content_type (response, contentType.c_str());
    webkit_uri_scheme_response_set_http_headers (response, headers);
    webkit_uri_scheme_request_finish_with_response (request, response);

    g_object_unref (response);
    g_object_unref (stream);
    g_object_unref (request);
}

void onScriptMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer)
{
    auto* value = webkit_javascript_result_get_js_value (result);
    if (! jsc_value_is_string (value))
        return;

    gchar* text = jsc_value_to_string (value);
    const char* pageUri = webkit_web_view_get_uri (webView);
    send (FrameType::pageMessage, web::channel::Writer().string (text).string (pageUri != nullptr ? pageUri : ""));
    g_free (text);
}

gboolean onDecidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;

    auto* action =
        webkit_navigation_policy_decision_get_navigation_action (WEBKIT_NAVIGATION_POLICY_DECISION (decision));
    const char* uri = webkit_uri_request_get_uri (webkit_navigation_action_get_request (action));

    // Only the plug-in's own pages are shown, in this view; links to the outside are the
    // page's business (it asks the plug-in to open them in the user's browser).
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        (isUnderRoot (uri) || g_strcmp0 (uri, "about:blank") == 0))
    {
        webkit_policy_decision_use (decision);
        return TRUE;
    }

    webkit_policy_decision_ignore (decision);
    send (FrameType::navigationRefused, web::channel::Writer().string (uri != nullptr ? uri : ""));
    return TRUE;
}

void onLoadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer)
{
    const char* uri = webkit_web_view_get_uri (view);
    web::channel::LoadEvent reported;
    if (event == WEBKIT_LOAD_COMMITTED)
        reported = web::channel::LoadEvent::committed;
    else if (event == WEBKIT_LOAD_FINISHED)
        reported = web::channel::LoadEvent::finished;
    else
        return;

    send (FrameType::pageLoadEvent,
          web::channel::Writer().u32 (static_cast<std::uint32_t> (reported)).string (uri != nullptr ? uri : ""));
}

gboolean onWebProcessTerminated (WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer)
{
    reportFailure (reason == WEBKIT_WEB_PROCESS_CRASHED ? "the page's web process crashed"
                                                        : "the page's web process ran out of memory");
    return FALSE;
}

GtkWidget* onCreate (WebKitWebView*, WebKitNavigationAction*, gpointer)
{
    return nullptr; // no pop-up windows
}

//==============================================================================
/** Tells the web view the primary button went up where the pointer is now. */
void endPressInPage (GdkDevice* pointer)
{
    auto* window = gtk_widget_get_window (GTK_WIDGET (webView));
    if (window == nullptr || pointer == nullptr)
        return;
    double x = 0.0, y = 0.0;
    GdkModifierType state {};
    gdk_window_get_device_position_double (window, pointer, &x, &y, &state);

    auto* event = gdk_event_new (GDK_BUTTON_RELEASE);
    event->button.window = GDK_WINDOW (g_object_ref (window));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.state = static_cast<guint> (state) | GDK_BUTTON1_MASK;
    event->button.button = GDK_BUTTON_PRIMARY;
    gdk_event_set_device (event, pointer);
    gtk_widget_event (GTK_WIDGET (webView), event);
    gdk_event_free (event);
}

void handleFrame (web::channel::Frame& frame)
{
    const auto fields = web::channel::readFrameFields (frame);
    if (! fields.has_value())
    {
        reportFailure ("WARNING: the browser helper dropped a malformed frame (type " +
                       std::to_string (static_cast<int> (frame.type)) + ", " + std::to_string (frame.body.size()) +
                       " bytes)");
        return;
    }

    const auto& text = fields->text;

    switch (frame.type)
    {
        case FrameType::setPageStartScript:
        {
            auto* script = webkit_user_script_new (text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
            webkit_user_content_manager_remove_all_scripts (contentManager);
            webkit_user_content_manager_add_script (contentManager, script);
            webkit_user_script_unref (script);
            break;
        }

        case FrameType::navigate:
            webkit_web_view_load_uri (webView, text.c_str());
            break;

        case FrameType::evaluateScript:
            webkit_web_view_evaluate_javascript (webView, text.data(), static_cast<gssize> (text.size()), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
            break;

        case FrameType::resourceResponse:
            answerRequest (frame, *fields);
            break;

        case FrameType::unloadPage:
            webkit_web_view_load_uri (webView, "about:blank");
            break;

        case FrameType::quit:
            gtk_main_quit();
            break;

        case FrameType::releasePointer:
        {
            // A press in the page gives this process the pointer grab; a native drag started by
            // the plug-in can only take the pointer once the grab is let go. Syncing makes sure
            // the server has seen that before the plug-in hears back.
            auto* display = gdk_display_get_default();
            auto* seat = gdk_display_get_default_seat (display);
            gdk_seat_ungrab (seat);
            // The drag takes the button's release too, so the page would never hear of it: it
            // would still count the button as held and swallow the producer's next press.
            // It hears the release here, where the press began turning into the drag.
            endPressInPage (gdk_seat_get_pointer (seat));
            gdk_display_sync (display);
            send (FrameType::pointerReleased, web::channel::Writer().u32 (static_cast<std::uint32_t> (fields->number)));
            break;
        }

        default:
            break;
    }
}

gboolean drainIncoming (gpointer)
{
    drainScheduled = false;

    for (;;)
    {
        web::channel::Frame frame;
        {
            const std::lock_guard<std::mutex> lock (queueLock);
            if (incoming.empty())
            {
                if (channelClosed)
                    gtk_main_quit();
                return G_SOURCE_REMOVE;
            }
            frame = std::move (incoming.front());
            incoming.pop_front();
        }
        handleFrame (frame);
    }
}

void scheduleDrain()
{
    if (! drainScheduled.exchange (true))
        g_idle_add_full (G_PRIORITY_DEFAULT, drainIncoming, nullptr, nullptr);
}

/** Blocks on the channel and queues frames for the GTK thread, in order. */
void readChannel()
{
    web::channel::Decoder decoder;
    std::string scratch;

    while (web::channel::receiveInto (channelFd, decoder, scratch))
    {
        web::channel::Frame frame;
        bool any = false;
        while (decoder.next (frame))
        {
            const std::lock_guard<std::mutex> lock (queueLock);
            incoming.push_back (std::move (frame));
            any = true;
        }
        if (any)
            scheduleDrain();
        if (decoder.isBroken())
            break;
    }

    {
        const std::lock_guard<std::mutex> lock (queueLock);
        channelClosed = true;
    }
    scheduleDrain();
}

const char* argumentValue (int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i)
        if (startsWith (argv[i], name))
            return argv[i] + std::strlen (name);
    return nullptr;
}

GdkRGBA parseBackground (const char* text)
{
    // "AARRGGBB", as the plug-in writes colours.
    GdkRGBA colour {1.0, 1.0, 1.0, 1.0};
    if (text == nullptr || std::strlen (text) != 8)
        return colour;

    const auto value = std::strtoul (text, nullptr, 16);
    colour.alpha = ((value >> 24) & 0xff) / 255.0;
    colour.red = ((value >> 16) & 0xff) / 255.0;
    colour.green = ((value >> 8) & 0xff) / 255.0;
    colour.blue = (value & 0xff) / 255.0;
    return colour;
}
} // namespace

int main (int argc, char** argv)
{
    // Die with the plug-in's process, whatever the way it ends; check it did not end already.
    ::prctl (PR_SET_PDEATHSIG, SIGTERM);
    if (const char* parent = argumentValue (argc, argv, "--parent-pid="))
        if (::getppid() != static_cast<pid_t> (std::atol (parent)))
            return 0;

    // The web processes WebKit starts must not hold the channel open.
    ::fcntl (channelFd, F_SETFD, FD_CLOEXEC);
    ::signal (SIGPIPE, SIG_IGN);

    if (! gtk_init_check (&argc, &argv))
    {
        reportFailure ("the browser helper could not open the X display");
        return 2;
    }

    WebKitWebsiteDataManager* dataManager = nullptr;
    if (const char* folder = argumentValue (argc, argv, "--data-folder="))
    {
        gchar* dataFolder = g_build_filename (folder, "data", nullptr);
        gchar* cacheFolder = g_build_filename (folder, "cache", nullptr);
        dataManager = webkit_website_data_manager_new ("base-data-directory", dataFolder, "base-cache-directory",
                                                       cacheFolder, nullptr);
        g_free (dataFolder);
        g_free (cacheFolder);
    }
    else
    {
        dataManager = webkit_website_data_manager_new_ephemeral();
    }

    auto* context = webkit_web_context_new_with_website_data_manager (dataManager);
    webkit_web_context_register_uri_scheme (context, web::protocol::resourceScheme, onSchemeRequest, nullptr, nullptr);
    auto* security = webkit_web_context_get_security_manager (context);
    webkit_security_manager_register_uri_scheme_as_secure (security, web::protocol::resourceScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled (security, web::protocol::resourceScheme);

    contentManager = webkit_user_content_manager_new();
    g_signal_connect (contentManager, "script-message-received::__JUCE__", G_CALLBACK (onScriptMessage), nullptr);
    webkit_user_content_manager_register_script_message_handler (contentManager, web::protocol::messageHandlerName);

    webView = WEBKIT_WEB_VIEW (
        g_object_new (WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", contentManager, nullptr));
    const auto background = parseBackground (argumentValue (argc, argv, "--background="));
    webkit_web_view_set_background_color (webView, &background);

    auto* settings = webkit_web_view_get_settings (webView);
    webkit_settings_set_javascript_can_open_windows_automatically (settings, FALSE);
    // Composited drawing hands GTK each finished frame and keeps nothing to draw again: an area
    // that another window, a menu or a tooltip had covered came back as the window's blank
    // background until the page drew a new frame (a click). Without compositing the view draws
    // from WebKit's own backing store on every expose.
    webkit_settings_set_hardware_acceleration_policy (settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    g_signal_connect (webView, "decide-policy", G_CALLBACK (onDecidePolicy), nullptr);
    g_signal_connect (webView, "load-changed", G_CALLBACK (onLoadChanged), nullptr);
    g_signal_connect (webView, "web-process-terminated", G_CALLBACK (onWebProcessTerminated), nullptr);
    g_signal_connect (webView, "create", G_CALLBACK (onCreate), nullptr);

    auto* plug = gtk_plug_new (0);
    gtk_container_add (GTK_CONTAINER (plug), GTK_WIDGET (webView));
    g_signal_connect (plug, "destroy", G_CALLBACK (gtk_main_quit), nullptr);
    gtk_widget_show_all (plug);

    send (FrameType::ready,
          web::channel::Writer().u64 (static_cast<std::uint64_t> (gtk_plug_get_id (GTK_PLUG (plug)))));

    std::thread reader (readChannel);
    reader.detach();

    gtk_main();

    // WebKit's own processes follow their connection to this one; nothing here needs an
    // orderly teardown, and the plug-in's wait on close stays short.
    ::_exit (0);
}
