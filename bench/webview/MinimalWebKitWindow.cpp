// The floor for the web view benchmarks: the fewest lines that show a page in a GTK WebKit
// window, serving the same page and body on the same juce:// scheme straight from disk, in one
// process with no channel. Prints "loaded" when the page's load event fires, then one
// "fetched <bytes> <ms>" line per fetch of the body that the page timed itself, then exits.
//
//   vorla-webview-floor PAGE_FILE BODY_FILE FETCHES

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
const char* pageFile = nullptr;
const char* bodyFile = nullptr;
int fetchesLeft = 0;
WebKitWebView* view = nullptr;

void serveFromDisk (WebKitURISchemeRequest* request, gpointer)
{
    const bool isBody = g_str_has_suffix (webkit_uri_scheme_request_get_path (request), "body.bin");
    GFile* file = g_file_new_for_path (isBody ? bodyFile : pageFile);
    GFileInfo* info =
        g_file_query_info (file, G_FILE_ATTRIBUTE_STANDARD_SIZE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    GFileInputStream* stream = g_file_read (file, nullptr, nullptr);
    webkit_uri_scheme_request_finish (request, G_INPUT_STREAM (stream), g_file_info_get_size (info),
                                      isBody ? "application/octet-stream" : "text/html");
    g_object_unref (stream);
    g_object_unref (info);
    g_object_unref (file);
}

void fetchNext()
{
    if (fetchesLeft-- <= 0)
    {
        gtk_main_quit();
        return;
    }
    webkit_web_view_evaluate_javascript (view, "fetchBody('/body.bin')", -1, nullptr, nullptr, nullptr, nullptr,
                                         nullptr);
}

void onMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer)
{
    gchar* text = jsc_value_to_string (webkit_javascript_result_get_js_value (result));
    const std::string message (text);
    g_free (text);

    if (message.find ("\"loaded\"") != std::string::npos)
    {
        std::printf ("loaded\n");
    }
    else
    {
        // {"eventId":"fetched","payload":{"size":N,"ms":M}}
        const auto size = std::strtod (message.c_str() + message.find ("\"size\":") + 7, nullptr);
        const auto ms = std::strtod (message.c_str() + message.find ("\"ms\":") + 5, nullptr);
        std::printf ("fetched %.0f %.3f\n", size, ms);
    }
    std::fflush (stdout);
    fetchNext();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4 || ! gtk_init_check (&argc, &argv))
        return 2;

    pageFile = argv[1];
    bodyFile = argv[2];
    fetchesLeft = std::atoi (argv[3]);

    auto* context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme (context, "juce", serveFromDisk, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure (webkit_web_context_get_security_manager (context), "juce");

    auto* content = webkit_user_content_manager_new();
    g_signal_connect (content, "script-message-received::bench", G_CALLBACK (onMessage), nullptr);
    webkit_user_content_manager_register_script_message_handler (content, "bench");

    view = WEBKIT_WEB_VIEW (
        g_object_new (WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    auto* window = gtk_window_new (GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size (GTK_WINDOW (window), 410, 700);
    gtk_container_add (GTK_CONTAINER (window), GTK_WIDGET (view));
    gtk_widget_show_all (window);

    webkit_web_view_load_uri (view, "juce://juce.backend/");
    gtk_main();
    return 0;
}
