// The web view of the plug-in's editor, in a process of its own so the host never loads GTK.
// It shows the page in a GtkPlug that the editor embeds, asks the editor for every file of the
// custom scheme and passes messages both ways over the socket on descriptor 3.

#include "../web/linux/HelperProtocol.h"
#include "../web/linux/LatestValueQueue.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace protocol = yw::web::protocol;

namespace
{
constexpr int editorSocket = protocol::helperSocketDescriptor;
constexpr const char* messageHandlerName = "__JUCE__";
constexpr const char* schemeRoot = "juce://juce.backend";

struct Helper
{
    GtkWidget* plug = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* scripts = nullptr;
    protocol::FrameReader incoming;
    std::map<std::uint32_t, WebKitURISchemeRequest*> pendingRequests;
    std::uint32_t nextRequestId = 0;
    double hostScale = 0.0;     // physical pixels per CSS pixel the host asked for; 0: none
    double sentPageScale = 0.0;
};

Helper helper;

void quit()
{
    // Before the main loop runs there is nothing to leave, and nothing to clean up either.
    if (gtk_main_level() == 0)
        _exit (0);

    gtk_main_quit();
}

void sendToEditor (const std::vector<std::uint8_t>& frame)
{
    size_t written = 0;

    while (written < frame.size())
    {
        const auto n = write (editorSocket, frame.data() + written, frame.size() - written);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
        {
            quit();
            return;
        }

        written += (size_t) n;
    }
}

void answerResourceRequest (WebKitURISchemeRequest* request)
{
    // The editor sees the path and query as the page asked for them.
    std::string uri = webkit_uri_scheme_request_get_uri (request);
    const auto path = uri.rfind (schemeRoot, 0) == 0 ? uri.substr (std::char_traits<char>::length (schemeRoot)) : uri;

    const auto id = helper.nextRequestId++;
    helper.pendingRequests[id] = WEBKIT_URI_SCHEME_REQUEST (g_object_ref (request));
    sendToEditor (protocol::FrameWriter (protocol::Type::resourceRequest).u32 (id).text (path).finish());
}

void finishResourceRequest (protocol::FrameFields& fields)
{
    const auto id = fields.u32();
    const auto found = fields.u8() != 0;
    const auto mimeType = fields.text();
    const auto body = fields.text();
    const auto pending = helper.pendingRequests.find (id);

    if (! fields.ok() || pending == helper.pendingRequests.end())
        return;

    auto* request = pending->second;
    helper.pendingRequests.erase (pending);

    if (found)
    {
        auto* bytes = g_bytes_new (body.data(), body.size());
        auto* stream = g_memory_input_stream_new_from_bytes (bytes);
        auto* response = webkit_uri_scheme_response_new (stream, (gint64) body.size());
        webkit_uri_scheme_response_set_content_type (response, mimeType.c_str());
        webkit_uri_scheme_request_finish_with_response (request, response);
        g_object_unref (response);
        g_object_unref (stream);
        g_bytes_unref (bytes);
    }
    else
    {
        auto* error = g_error_new_literal (G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error (request, error);
        g_error_free (error);
    }

    g_object_unref (request);
}

void scriptEvaluated (GObject* view, GAsyncResult* result, gpointer data)
{
    const auto resultId = (std::int32_t) GPOINTER_TO_INT (data);
    GError* error = nullptr;
    auto* value = webkit_web_view_evaluate_javascript_finish (WEBKIT_WEB_VIEW (view), result, &error);

    protocol::FrameWriter answer (protocol::Type::evaluationResult);
    answer.i32 (resultId);

    if (value != nullptr)
    {
        auto* json = jsc_value_to_json (value, 0);
        answer.u8 (1).text (json != nullptr ? json : "null");
        g_free (json);
        g_object_unref (value);
    }
    else
    {
        answer.u8 (0).text (error != nullptr ? error->message : "failed");
        g_clear_error (&error);
    }

    sendToEditor (answer.finish());
}

void evaluate (std::int32_t resultId, const std::string& script)
{
    if (resultId < 0)
        webkit_web_view_evaluate_javascript (helper.view, script.c_str(), (gssize) script.size(), nullptr, nullptr, nullptr, nullptr, nullptr);
    else
        webkit_web_view_evaluate_javascript (helper.view, script.c_str(), (gssize) script.size(), nullptr, nullptr, nullptr,
                                             scriptEvaluated, GINT_TO_POINTER (resultId));
}

// WebKit draws a CSS pixel over GTK's window scale (GDK_SCALE, Gdk/WindowScalingFactor) times the screen's
// font resolution over 96 dpi (Xft/DPI, the Xft.dpi resource, GDK_DPI_SCALE), times its own zoom level.
// The editor sizes its window from the figure sent here, so window and page always agree; a scale the host
// gives replaces the desktop's by way of the zoom level.
double desktopScale()
{
    const auto resolution = gdk_screen_get_resolution (gtk_widget_get_screen (helper.plug));
    return gtk_widget_get_scale_factor (helper.plug) * (resolution > 0.0 ? resolution / 96.0 : 1.0);
}

void updateScale()
{
    const auto desktop = desktopScale();
    const auto pageScale = helper.hostScale > 0.0 ? helper.hostScale : desktop;
    webkit_web_view_set_zoom_level (helper.view, pageScale / desktop);

    if (pageScale != helper.sentPageScale)
    {
        helper.sentPageScale = pageScale;
        sendToEditor (protocol::FrameWriter (protocol::Type::pageScale).f64 (pageScale).finish());
    }
}

struct Evaluation
{
    std::int32_t resultId;
    std::string script;
};

void handleFrames()
{
    // Everything that piled up is handled together; of the latest-value scripts only the newest of each key runs.
    yw::web::LatestValueQueue<Evaluation> evaluations;

    auto runEvaluations = [&evaluations]
    {
        for (; ! evaluations.empty(); evaluations.popFront())
            evaluate (evaluations.front().resultId, evaluations.front().script);
    };

    while (auto frame = helper.incoming.next())
    {
        auto& fields = frame->fields;

        switch (frame->type)
        {
            case protocol::Type::evaluate:
            {
                const auto resultId = fields.i32();
                auto key = fields.text();
                auto script = fields.text();

                if (fields.ok())
                    evaluations.push (std::move (key), { resultId, std::move (script) });
                break;
            }

            case protocol::Type::userScript:
            {
                runEvaluations();
                const auto source = fields.text();
                auto* script = webkit_user_script_new (source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
                webkit_user_content_manager_remove_all_scripts (helper.scripts);
                webkit_user_content_manager_add_script (helper.scripts, script);
                webkit_user_script_unref (script);
                break;
            }

            case protocol::Type::navigate:
                runEvaluations();
                webkit_web_view_load_uri (helper.view, fields.text().c_str());
                break;

            case protocol::Type::resource:
                finishResourceRequest (fields);
                break;

            case protocol::Type::hostScale:
            {
                const auto scale = fields.f64();

                // Only a sane figure is taken; anything else leaves the desktop's.
                if (fields.ok())
                    helper.hostScale = std::isfinite (scale) && scale >= 0.25 && scale <= 8.0 ? scale : 0.0;

                updateScale();
                break;
            }

            case protocol::Type::quit:
                quit();
                return;

            // Frames for the editor never come to the helper.
            case protocol::Type::plugId:
            case protocol::Type::pageMessage:
            case protocol::Type::resourceRequest:
            case protocol::Type::evaluationResult:
            case protocol::Type::pageScale:
                break;
        }
    }

    runEvaluations();

    if (helper.incoming.broken())
        quit();
}

gboolean editorSocketReady (gint fd, GIOCondition, gpointer)
{
    char buffer[65536];

    for (;;)
    {
        const auto n = read (fd, buffer, sizeof (buffer));

        if (n > 0)
        {
            helper.incoming.append (buffer, (size_t) n);
            continue;
        }

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0 && errno == EAGAIN)
            break;

        // The editor has gone.
        handleFrames();
        quit();
        return G_SOURCE_REMOVE;
    }

    handleFrames();
    return G_SOURCE_CONTINUE;
}

void scriptMessageReceived (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    auto* value = webkit_javascript_result_get_js_value (result);
    G_GNUC_END_IGNORE_DEPRECATIONS

    if (! jsc_value_is_string (value))
        return;

    auto* text = jsc_value_to_string (value);
    sendToEditor (protocol::FrameWriter (protocol::Type::pageMessage).text (text).finish());
    g_free (text);
}

void webProcessTerminated (WebKitWebView*, WebKitWebProcessTerminationReason, gpointer)
{
    // The editor notices the helper's end and starts a fresh one.
    quit();
}
}

int main (int argc, char** argv)
{
    // Die with the host, and keep WebKit's own processes from holding the editor's socket open.
    prctl (PR_SET_PDEATHSIG, SIGKILL);

    if (getppid() == 1 || fcntl (editorSocket, F_SETFD, FD_CLOEXEC) != 0)
        return 1;

    fcntl (editorSocket, F_SETFL, fcntl (editorSocket, F_GETFL) | O_NONBLOCK);
    signal (SIGPIPE, SIG_IGN);

    // The editor names the colour to show until the page draws, as --background=#RRGGBB.
    GdkRGBA background { 0.0, 0.0, 0.0, 1.0 };

    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], "--background=", 13) == 0)
            gdk_rgba_parse (&background, argv[i] + 13);

    // Software rendering costs about half as much without the DMA-BUF renderer.
    setenv ("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);

    gtk_init (&argc, &argv);

    // Nothing of the page needs to outlive the editor, so nothing is written to the user's disk.
    auto* context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme (context, "juce",
                                            [] (WebKitURISchemeRequest* request, gpointer) { answerResourceRequest (request); },
                                            nullptr, nullptr);

    helper.scripts = webkit_user_content_manager_new();
    g_signal_connect (helper.scripts, "script-message-received::__JUCE__", G_CALLBACK (scriptMessageReceived), nullptr);
    webkit_user_content_manager_register_script_message_handler (helper.scripts, messageHandlerName);

    helper.view = WEBKIT_WEB_VIEW (g_object_new (WEBKIT_TYPE_WEB_VIEW,
                                                 "web-context", context,
                                                 "user-content-manager", helper.scripts,
                                                 nullptr));
    g_signal_connect (helper.view, "web-process-terminated", G_CALLBACK (webProcessTerminated), nullptr);

    webkit_web_view_set_background_color (helper.view, &background);

    auto* plug = helper.plug = gtk_plug_new (0);
    g_signal_connect (plug, "destroy", G_CALLBACK (+[] (GtkWidget*, gpointer) { quit(); }), nullptr);
    gtk_container_add (GTK_CONTAINER (plug), GTK_WIDGET (helper.view));
    gtk_widget_show_all (plug);

    // The desktop's scale can change while the editor is open (settings changed, or moved to another screen).
    auto rescale = G_CALLBACK (+[] (GObject*, GParamSpec*, gpointer) { updateScale(); });
    g_signal_connect (plug, "notify::scale-factor", rescale, nullptr);
    g_signal_connect (gtk_widget_get_screen (plug), "notify::resolution", rescale, nullptr);

    g_unix_fd_add (editorSocket, (GIOCondition) (G_IO_IN | G_IO_HUP | G_IO_ERR), editorSocketReady, nullptr);
    // The scale first, so the editor has its size before it embeds the plug.
    updateScale();
    sendToEditor (protocol::FrameWriter (protocol::Type::plugId).u64 ((std::uint64_t) gtk_plug_get_id (GTK_PLUG (plug))).finish());

    gtk_main();
    return 0;
}
