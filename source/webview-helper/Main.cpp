// The web views of the plug-in's editors, in a process of its own so the host never loads GTK. One runs for
// all the editors of a host process: each editor's socket arrives over the control socket on descriptor 3,
// and gets a view of its own, shown in a GtkPlug that the editor embeds, which asks that editor for every
// file of the custom scheme and passes messages both ways over that socket. All views live in one web
// context, next to a blank view that starts the web process they share before the first page is asked for.
// The helper quits when the control socket closes.

#include "../web/linux/HelperProtocol.h"
#include "../web/linux/LatestValueQueue.h"
#include "../web/linux/ViewHandOver.h"
#include "HostKeys.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace protocol = yw::web::protocol;
namespace viewHandOver = yw::web::viewHandOver;

namespace
{
constexpr int controlSocket = protocol::helperSocketDescriptor;
constexpr const char* messageHandlerName = "__JUCE__";
constexpr const char* schemeRoot = "juce://juce.backend";

// One editor's view and the socket to that editor.
struct View
{
    int socket = -1;
    guint socketWatch = 0;
    GtkWidget* plug = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* scripts = nullptr;
    protocol::FrameReader incoming;
    std::map<std::uint32_t, WebKitURISchemeRequest*> pendingRequests;
    std::uint32_t nextRequestId = 0;
    double hostScale = 0.0;     // physical pixels per CSS pixel the host asked for; 0: none
    double sentPageScale = 0.0;
    bool contextMenuTaken = false; // a right-click goes to the editor, for the host's menu, not to WebKit's own
    std::vector<::Window> watchedAncestors;  // the windows above the plug, innermost first
    bool closing = false;
};

WebKitWebContext* context = nullptr;
WebKitWebView* blankView = nullptr;  // never shown; it keeps the shared web process running between editors
std::vector<std::unique_ptr<View>> views;

void quit()
{
    // Before the main loop runs there is nothing to leave, and nothing to clean up either.
    if (gtk_main_level() == 0)
        _exit (0);

    gtk_main_quit();
}

View* findView (WebKitWebView* webView)
{
    for (auto& v : views)
        if (v->view == webView)
            return v.get();

    return nullptr;
}

void closeView (View&);

void sendToEditor (View& v, const std::vector<std::uint8_t>& frame)
{
    size_t written = 0;

    while (! v.closing && written < frame.size())
    {
        const auto n = write (v.socket, frame.data() + written, frame.size() - written);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
        {
            closeView (v);
            return;
        }

        written += (size_t) n;
    }
}

void answerResourceRequest (WebKitURISchemeRequest* request)
{
    auto* v = findView (webkit_uri_scheme_request_get_web_view (request));

    // The blank view asks for nothing of an editor: an empty page starts the web process.
    if (v == nullptr)
    {
        auto* stream = g_memory_input_stream_new();
        auto* response = webkit_uri_scheme_response_new (stream, 0);
        webkit_uri_scheme_response_set_content_type (response, "text/html");
        webkit_uri_scheme_request_finish_with_response (request, response);
        g_object_unref (response);
        g_object_unref (stream);
        return;
    }

    // The editor sees the path and query as the page asked for them.
    std::string uri = webkit_uri_scheme_request_get_uri (request);
    const auto path = uri.rfind (schemeRoot, 0) == 0 ? uri.substr (std::char_traits<char>::length (schemeRoot)) : uri;

    const auto id = v->nextRequestId++;
    v->pendingRequests[id] = WEBKIT_URI_SCHEME_REQUEST (g_object_ref (request));
    sendToEditor (*v, protocol::FrameWriter (protocol::Type::resourceRequest).u32 (id).text (path).finish());
}

void finishResourceRequest (View& v, protocol::FrameFields& fields)
{
    const auto id = fields.u32();
    const auto found = fields.u8() != 0;
    const auto mimeType = fields.text();
    const auto body = fields.text();
    const auto pending = v.pendingRequests.find (id);

    if (! fields.ok() || pending == v.pendingRequests.end())
        return;

    auto* request = pending->second;
    v.pendingRequests.erase (pending);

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

void scriptEvaluated (GObject* webView, GAsyncResult* result, gpointer data)
{
    const auto resultId = (std::int32_t) GPOINTER_TO_INT (data);
    GError* error = nullptr;
    auto* value = webkit_web_view_evaluate_javascript_finish (WEBKIT_WEB_VIEW (webView), result, &error);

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

    // A view closed meanwhile has no editor to answer.
    if (auto* v = findView (WEBKIT_WEB_VIEW (webView)))
        sendToEditor (*v, answer.finish());
}

void evaluate (View& v, std::int32_t resultId, const std::string& script)
{
    if (resultId < 0)
        webkit_web_view_evaluate_javascript (v.view, script.c_str(), (gssize) script.size(), nullptr, nullptr, nullptr, nullptr, nullptr);
    else
        webkit_web_view_evaluate_javascript (v.view, script.c_str(), (gssize) script.size(), nullptr, nullptr, nullptr,
                                             scriptEvaluated, GINT_TO_POINTER (resultId));
}

// WebKit draws a CSS pixel over GTK's window scale (GDK_SCALE, Gdk/WindowScalingFactor) times the screen's
// font resolution over 96 dpi (Xft/DPI, the Xft.dpi resource, GDK_DPI_SCALE), times its own zoom level.
// The editor sizes its window from the figure sent here, so window and page always agree; a scale the host
// gives replaces the desktop's by way of the zoom level.
double desktopScale (View& v)
{
    const auto resolution = gdk_screen_get_resolution (gtk_widget_get_screen (v.plug));
    return gtk_widget_get_scale_factor (v.plug) * (resolution > 0.0 ? resolution / 96.0 : 1.0);
}

void updateScale (View& v)
{
    const auto desktop = desktopScale (v);
    const auto pageScale = v.hostScale > 0.0 ? v.hostScale : desktop;
    webkit_web_view_set_zoom_level (v.view, pageScale / desktop);

    if (pageScale != v.sentPageScale)
    {
        v.sentPageScale = pageScale;
        sendToEditor (v, protocol::FrameWriter (protocol::Type::pageScale).f64 (pageScale).finish());
    }
}

struct Evaluation
{
    std::int32_t resultId;
    std::string script;
};

void handleFrames (View& v)
{
    // Everything that piled up is handled together; of the latest-value scripts only the newest of each key runs.
    yw::web::LatestValueQueue<Evaluation> evaluations;

    auto runEvaluations = [&evaluations, &v]
    {
        for (; ! evaluations.empty(); evaluations.popFront())
            evaluate (v, evaluations.front().resultId, evaluations.front().script);
    };

    while (auto frame = v.incoming.next())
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
                webkit_user_content_manager_remove_all_scripts (v.scripts);
                webkit_user_content_manager_add_script (v.scripts, script);
                webkit_user_script_unref (script);
                break;
            }

            case protocol::Type::navigate:
                runEvaluations();
                webkit_web_view_load_uri (v.view, fields.text().c_str());
                break;

            case protocol::Type::resource:
                finishResourceRequest (v, fields);
                break;

            case protocol::Type::hostScale:
            {
                const auto scale = fields.f64();

                // Only a sane figure is taken; anything else leaves the desktop's.
                if (fields.ok())
                    v.hostScale = std::isfinite (scale) && scale >= 0.25 && scale <= 8.0 ? scale : 0.0;

                updateScale (v);
                break;
            }

            case protocol::Type::contextMenuTaken:
            {
                const auto taken = fields.u8();

                if (fields.ok())
                    v.contextMenuTaken = taken != 0;
                break;
            }

            case protocol::Type::quit:
                closeView (v);
                return;

            // Frames for the editor never come to the helper.
            case protocol::Type::plugId:
            case protocol::Type::pageMessage:
            case protocol::Type::resourceRequest:
            case protocol::Type::evaluationResult:
            case protocol::Type::pageScale:
            case protocol::Type::contextMenu:
                break;
        }

        if (v.closing)
            return;
    }

    runEvaluations();

    if (v.incoming.broken())
        closeView (v);
}

gboolean viewSocketReady (gint fd, GIOCondition, gpointer data)
{
    auto& v = *static_cast<View*> (data);
    char buffer[65536];

    for (;;)
    {
        const auto n = read (fd, buffer, sizeof (buffer));

        if (n > 0)
        {
            v.incoming.append (buffer, (size_t) n);
            continue;
        }

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0 && errno == EAGAIN)
            break;

        // The editor has gone.
        handleFrames (v);
        closeView (v);
        break;
    }

    handleFrames (v);

    if (! v.closing)
        return G_SOURCE_CONTINUE;

    v.socketWatch = 0;
    return G_SOURCE_REMOVE;
}

// A message goes to the editor with the address of the document the view shows, which the editor checks: WebKit
// does not say which frame posted it, but only the page's own documents can load (see decidePolicy).
void scriptMessageReceived (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    auto* value = webkit_javascript_result_get_js_value (result);
    G_GNUC_END_IGNORE_DEPRECATIONS

    if (! jsc_value_is_string (value))
        return;

    auto& v = *static_cast<View*> (data);
    const auto* address = webkit_web_view_get_uri (v.view);
    auto* text = jsc_value_to_string (value);
    sendToEditor (v, protocol::FrameWriter (protocol::Type::pageMessage).text (address != nullptr ? address : "").text (text).finish());
    g_free (text);
}

// Only the page's own documents, from the editor's files under the scheme's root, load in a view (and the blank
// page, which has no bridge the editor hears): every other address, for the view or for a frame in it, and every
// new window, is refused. So a page made to go elsewhere (a link, a script setting its location, a frame) stays
// where it is, and nothing else is ever heard through the bridge.
gboolean decidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    // What an allowed navigation answers is the editor's own file.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;

    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    {
        auto* action = webkit_navigation_policy_decision_get_navigation_action (WEBKIT_NAVIGATION_POLICY_DECISION (decision));
        const std::string address = webkit_uri_request_get_uri (webkit_navigation_action_get_request (action));

        // The blank page stands in for the page while a browser that does not keep it is hidden.
        if (address.rfind (std::string (schemeRoot) + "/", 0) == 0 || address == "about:blank")
        {
            webkit_policy_decision_use (decision);
            return TRUE;
        }
    }

    webkit_policy_decision_ignore (decision);
    return TRUE;
}

// WebKit's own menu (back, reload, …) makes no sense for a plug-in's controls; where the editor has the host's
// menu to show instead, the click goes to the editor, which knows the control under the pointer.
gboolean contextMenuRequested (WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer data)
{
    auto& v = *static_cast<View*> (data);

    if (! v.contextMenuTaken)
        return FALSE;

    sendToEditor (v, protocol::FrameWriter (protocol::Type::contextMenu).finish());
    return TRUE;
}

void webProcessTerminated (WebKitWebView*, WebKitWebProcessTerminationReason, gpointer)
{
    // The web process is shared, so every page went with it: the editors notice the helper's end and start a
    // fresh one together.
    quit();
}

// A view that cannot be seen draws nothing. Hosts often only hide a plug-in window they close (Ardour does), and
// the editor, still open, goes on sending readings, which WebKit would go on painting into a window no one sees.
// So the view is shown only while the plug's window is viewable: mapped, and every window above it mapped too.
// X tells a client of maps and unmaps only on windows it watches, so the plug's ancestors, which belong to the
// host, are watched as well, and looked up again whenever the plug or one of them moves to another parent.
// Hidden, the view is unmapped with its size kept: WebKit stops painting and tells the page it is hidden, whose
// frame loop stops while its scripts, and the readings, go on; shown again, the page is painted whole.
namespace shownWhileViewable
{
::Display* display() { return GDK_DISPLAY_XDISPLAY (gdk_display_get_default()); }

bool watchedByAnyView (::Window window)
{
    return std::any_of (views.begin(), views.end(), [window] (const auto& v)
    {
        return std::find (v->watchedAncestors.begin(), v->watchedAncestors.end(), window) != v->watchedAncestors.end();
    });
}

// Call inside an X error trap: the host's windows may go at any moment.
std::vector<::Window> ancestorsOf (::Window window)
{
    std::vector<::Window> found;

    for (auto w = window;;)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display(), w, &root, &parent, &children, &count) == 0)
            return found;

        if (children != nullptr)
            XFree (children);

        if (parent == 0 || parent == root)
            return found;

        found.push_back (w = parent);
    }
}

// Watches the windows now above the plug, and stops watching those no view has above it any more. Call inside
// an X error trap.
void watchAncestors (View& v, std::vector<::Window> ancestors)
{
    for (const auto window : ancestors)
        if (! watchedByAnyView (window))
            XSelectInput (display(), window, StructureNotifyMask);

    const auto previous = std::exchange (v.watchedAncestors, std::move (ancestors));

    for (const auto window : previous)
        if (! watchedByAnyView (window))
            XSelectInput (display(), window, NoEventMask);
}

void update (View& v)
{
    if (v.closing || v.plug == nullptr || ! gtk_widget_get_realized (v.plug))
        return;

    const auto plugWindow = GDK_WINDOW_XID (gtk_widget_get_window (v.plug));
    auto* gdkDisplay = gdk_display_get_default();
    gdk_x11_display_error_trap_push (gdkDisplay);

    // Watched first, then asked: a change after the question is one X reports.
    auto ancestors = ancestorsOf (plugWindow);

    if (ancestors != v.watchedAncestors)
        watchAncestors (v, std::move (ancestors));

    XWindowAttributes attributes {};
    const auto viewable = XGetWindowAttributes (display(), plugWindow, &attributes) != 0 && attributes.map_state == IsViewable;
    gdk_x11_display_error_trap_pop_ignored (gdkDisplay);

    auto* view = GTK_WIDGET (v.view);

    if (viewable != (bool) gtk_widget_get_child_visible (view))
        gtk_widget_set_child_visible (view, viewable);
}

bool concerns (View& v, ::Window window)
{
    return (v.plug != nullptr && gtk_widget_get_realized (v.plug) && window == GDK_WINDOW_XID (gtk_widget_get_window (v.plug)))
        || std::find (v.watchedAncestors.begin(), v.watchedAncestors.end(), window) != v.watchedAncestors.end();
}

// Sees every X event before GTK does, those of the host's windows included.
GdkFilterReturn windowChanged (GdkXEvent* xEvent, GdkEvent*, gpointer)
{
    const auto& event = *static_cast<XEvent*> (xEvent);

    if (event.type == MapNotify || event.type == UnmapNotify || event.type == ReparentNotify || event.type == DestroyNotify)
        for (auto& v : views)
            if (concerns (*v, event.xany.window))
                update (*v);

    return GDK_FILTER_CONTINUE;
}

void start()
{
    gdk_window_add_filter (nullptr, windowChanged, nullptr);
}

void stop (View& v)
{
    auto* gdkDisplay = gdk_display_get_default();
    gdk_x11_display_error_trap_push (gdkDisplay);
    watchAncestors (v, {});
    gdk_x11_display_error_trap_pop_ignored (gdkDisplay);
}
}

// Drops a view whose editor has gone, asked for it, or broke its stream, once the handler that noticed has
// returned; the editor sees its socket close.
void closeView (View& v)
{
    if (std::exchange (v.closing, true))
        return;

    g_idle_add ([] (gpointer data) -> gboolean
    {
        auto* closed = static_cast<View*> (data);

        if (closed->socketWatch != 0)
            g_source_remove (closed->socketWatch);

        close (closed->socket);

        for (auto& [id, request] : closed->pendingRequests)
            g_object_unref (request);

        // The view goes with its plug, unless the plug is gone already (its embedder destroyed it).
        if (closed->plug != nullptr)
            gtk_widget_destroy (std::exchange (closed->plug, nullptr));

        shownWhileViewable::stop (*closed);
        g_signal_handlers_disconnect_by_data (closed->scripts, closed);
        g_object_unref (closed->scripts);
        views.erase (std::find_if (views.begin(), views.end(), [closed] (const auto& v) { return v.get() == closed; }));
        return G_SOURCE_REMOVE;
    }, &v);
}

void openView (int socket, const std::string& backgroundText)
{
    fcntl (socket, F_SETFL, fcntl (socket, F_GETFL) | O_NONBLOCK);

    auto& v = *views.emplace_back (std::make_unique<View>());
    v.socket = socket;

    GdkRGBA background { 0.0, 0.0, 0.0, 1.0 };
    gdk_rgba_parse (&background, backgroundText.c_str());

    v.scripts = webkit_user_content_manager_new();
    g_signal_connect (v.scripts, "script-message-received::__JUCE__", G_CALLBACK (scriptMessageReceived), &v);
    webkit_user_content_manager_register_script_message_handler (v.scripts, messageHandlerName);

    // Related to the blank view, so the page runs in the web process already started.
    v.view = WEBKIT_WEB_VIEW (g_object_new (WEBKIT_TYPE_WEB_VIEW,
                                            "web-context", context,
                                            "related-view", blankView,
                                            "user-content-manager", v.scripts,
                                            nullptr));
    g_signal_connect (v.view, "web-process-terminated", G_CALLBACK (webProcessTerminated), nullptr);
    g_signal_connect (v.view, "decide-policy", G_CALLBACK (decidePolicy), nullptr);
    g_signal_connect (v.view, "context-menu", G_CALLBACK (contextMenuRequested), &v);
    webkit_web_view_set_background_color (v.view, &background);

    v.plug = gtk_plug_new (0);
    g_signal_connect (v.plug, "destroy", G_CALLBACK (+[] (GtkWidget*, gpointer data)
    {
        auto& destroyed = *static_cast<View*> (data);

        if (! destroyed.closing)
        {
            destroyed.plug = nullptr;
            closeView (destroyed);
        }
    }), &v);
    gtk_container_add (GTK_CONTAINER (v.plug), GTK_WIDGET (v.view));
    gtk_widget_show_all (v.plug);
    shownWhileViewable::update (v);

    yw::helper::shareKeysWithHost (v.plug, v.view);

    // The desktop's scale can change while the editor is open (settings changed, or moved to another screen).
    auto rescale = G_CALLBACK (+[] (GObject*, GParamSpec*, gpointer data) { updateScale (*static_cast<View*> (data)); });
    g_signal_connect (v.plug, "notify::scale-factor", rescale, &v);

    v.socketWatch = g_unix_fd_add (socket, (GIOCondition) (G_IO_IN | G_IO_HUP | G_IO_ERR), viewSocketReady, &v);

    // The scale first, so the editor has its size before it embeds the plug.
    updateScale (v);
    sendToEditor (v, protocol::FrameWriter (protocol::Type::plugId).u64 ((std::uint64_t) gtk_plug_get_id (GTK_PLUG (v.plug))).finish());
}

// A new view's socket, with its background colour as the message's bytes.
gboolean controlSocketReady (gint fd, GIOCondition, gpointer)
{
    for (;;)
    {
        // Close-on-exec, so WebKit's processes never hold an editor's socket open.
        const auto received = viewHandOver::receive (fd, MSG_CMSG_CLOEXEC);

        if (received.bytes < 0 && errno == EINTR)
            continue;

        if (received.bytes < 0 && errno == EAGAIN)
            return G_SOURCE_CONTINUE;

        // The host closed it, or is gone: every view goes with the helper.
        if (received.bytes <= 0)
        {
            quit();
            return G_SOURCE_REMOVE;
        }

        if (received.socket >= 0)
            openView (received.socket, received.text);
    }
}
}

int main (int argc, char** argv)
{
    // Die with the host, and keep WebKit's own processes from holding the control socket open.
    prctl (PR_SET_PDEATHSIG, SIGKILL);

    if (getppid() == 1 || fcntl (controlSocket, F_SETFD, FD_CLOEXEC) != 0)
        return 1;

    fcntl (controlSocket, F_SETFL, fcntl (controlSocket, F_GETFL) | O_NONBLOCK);
    signal (SIGPIPE, SIG_IGN);

    // Software rendering costs about half as much without the DMA-BUF renderer.
    setenv ("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);

    gtk_init (&argc, &argv);

    // Nothing of the page needs to outlive the editor, so nothing is written to the user's disk.
    context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme (context, "juce",
                                            [] (WebKitURISchemeRequest* request, gpointer) { answerResourceRequest (request); },
                                            nullptr, nullptr);

    // The web process starts now, while GTK and the editor are still busy with the first view, on the same
    // site as the pages, so they can share it.
    blankView = WEBKIT_WEB_VIEW (g_object_ref_sink (g_object_new (WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr)));
    g_signal_connect (blankView, "web-process-terminated", G_CALLBACK (webProcessTerminated), nullptr);
    webkit_web_view_load_uri (blankView, (std::string (schemeRoot) + "/").c_str());

    g_unix_fd_add (controlSocket, (GIOCondition) (G_IO_IN | G_IO_HUP | G_IO_ERR), controlSocketReady, nullptr);
    shownWhileViewable::start();

    // Any view's scale follows the screen's font resolution.
    g_signal_connect (gdk_screen_get_default(), "notify::resolution", G_CALLBACK (+[] (GObject*, GParamSpec*, gpointer)
    {
        for (auto& v : views)
            updateScale (*v);
    }), nullptr);

    gtk_main();
    return 0;
}
