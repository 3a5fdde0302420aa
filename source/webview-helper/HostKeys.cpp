// How the keyboard moves between the page and the host. A click into the page gives the X focus to the plug, and
// from then on every key comes here. Those the page leaves unused (WebKit hands a key on once the page has not used
// it) and that a host acts on go back to the host's window: the focus goes there, and once the host's window has
// it (its FocusIn) and the key has been let go, the key is typed again through the X test extension, so the host
// reads it the way it reads the keyboard (GTK 3 hosts ignore keys sent as events). X delivers a key to the window
// under the pointer when that lies inside the focus window, so the plug selects keys only while it has the focus
// (the editor's own window selects none), or the key typed again would come straight back.

#include "HostKeys.h"
#include "WindowAncestors.h"

#include <gdk/gdkx.h>
#include <gtk/gtkx.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <vector>

namespace yw::helper
{
namespace
{
// A key on its way to the host, typed again once the host's window reports that it has the focus and the key is
// up. A key typed again while it is still held is a repeat of the press the page had, which the host takes for no
// key at all (in jalv.gtk3 neither its menu nor its accelerators answered one, with or without a window manager);
// so the key waits for its release, looked for every few milliseconds. Should the focus not arrive (the host's
// window went meanwhile), or the key stay down, it is dropped after a while rather than typed into whatever has
// the focus by then.
constexpr guint unclaimedKeyTimeoutMs = 1000;
constexpr guint heldKeyTimeoutMs = 10000;
constexpr guint keyUpLookMs = 5;

struct PendingKey
{
    ::Window host = 0;
    KeyCode keycode = 0;
    guint state = 0;
    guint timeout = 0;
    guint looks = 0;
};

struct PlugKeys
{
    GtkWidget* plug = nullptr;
    WebKitWebView* view = nullptr;
    PendingKey pending;
};

::Display* xDisplay (PlugKeys& k) { return GDK_WINDOW_XDISPLAY (gtk_widget_get_window (k.plug)); }
::Window xWindow (PlugKeys& k) { return GDK_WINDOW_XID (gtk_widget_get_window (k.plug)); }

::Window inputFocus (::Display* display)
{
    ::Window focus = 0;
    int revertTo = 0;
    XGetInputFocus (display, &focus, &revertTo);
    return focus;
}

bool hasProperty (::Display* display, ::Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;

    if (XGetWindowProperty (display, window, property, 0, 0, False, AnyPropertyType, &type, &format, &items, &remaining, &data) != Success)
        return false;

    if (data != nullptr)
        XFree (data);

    return type != None;
}

// The host's own top-level window: the nearest ancestor that a window manager manages (it gave it WM_STATE),
// or, with no window manager, the outermost one below the root. Call inside an X error trap: the windows of
// other processes may go at any moment.
::Window hostTopLevel (::Display* display, ::Window window)
{
    const auto managed = XInternAtom (display, "WM_STATE", True);
    const auto ancestors = ancestorsOf (display, window);

    for (auto w : ancestors)
        if (managed != None && hasProperty (display, w, managed))
            return w;

    return ancestors.empty() ? 0 : ancestors.back();
}

void takeKeys (PlugKeys& k, bool take)
{
    auto* window = gtk_widget_get_window (k.plug);
    const auto keys = GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK;
    const auto events = gdk_window_get_events (window);
    gdk_window_set_events (window, (GdkEventMask) (take ? events | keys : events & ~keys));
}

// Types the key again, unless it is still held (then returns false), with the modifiers it came with: any that
// is no longer held (a fast typist, or a tool that types, may let go before the key goes out) is pressed around
// it. The server is held meanwhile, so no key can change between the look at the keyboard and the key.
bool typeAgainOnceUp (::Display* display, const PendingKey& key)
{
    XGrabServer (display);

    char held[32] {};
    XQueryKeymap (display, held);
    const auto isHeld = [&held] (KeyCode k) { return (held[k / 8] & (1 << (k % 8))) != 0; };

    if (isHeld (key.keycode))
    {
        XUngrabServer (display);
        XFlush (display);
        return false;
    }

    std::vector<KeyCode> pressedHere;
    auto* modifiers = XGetModifierMapping (display);

    for (const auto modifier : { ShiftMapIndex, ControlMapIndex, Mod1MapIndex, Mod4MapIndex })
    {
        if ((key.state & (1u << modifier)) == 0)
            continue;

        const auto* keys = modifiers->modifiermap + modifier * modifiers->max_keypermod;
        const auto* end = keys + modifiers->max_keypermod;
        const auto* first = std::find_if (keys, end, [] (KeyCode k) { return k != 0; });

        if (first != end && std::none_of (keys, end, [&isHeld] (KeyCode k) { return k != 0 && isHeld (k); }))
        {
            XTestFakeKeyEvent (display, *first, True, CurrentTime);
            pressedHere.push_back (*first);
        }
    }

    XFreeModifiermap (modifiers);

    XTestFakeKeyEvent (display, key.keycode, True, CurrentTime);
    XTestFakeKeyEvent (display, key.keycode, False, CurrentTime);

    for (auto k = pressedHere.rbegin(); k != pressedHere.rend(); ++k)
        XTestFakeKeyEvent (display, *k, False, CurrentTime);

    XUngrabServer (display);
    XFlush (display);
    return true;
}

void forgetPendingKey (PlugKeys& k)
{
    if (k.pending.timeout != 0)
        g_source_remove (k.pending.timeout);

    k.pending = {};
}

// Sees the focus arrive at the host's window (the helper selected its focus changes) and sends the key after it,
// once it is up.
GdkFilterReturn watchHostFocus (GdkXEvent* xEvent, GdkEvent*, gpointer data)
{
    auto& k = *static_cast<PlugKeys*> (data);
    const auto& event = *static_cast<XEvent*> (xEvent);

    if (event.type == FocusIn && k.pending.host != 0 && event.xfocus.window == k.pending.host
        && event.xfocus.mode != NotifyGrab && event.xfocus.mode != NotifyUngrab)
    {
        // From here the key waits only for its release.
        g_source_remove (k.pending.timeout);
        k.pending.timeout = 0;

        if (! typeAgainOnceUp (event.xfocus.display, k.pending))
            k.pending.timeout = g_timeout_add (keyUpLookMs, [] (gpointer data) -> gboolean
            {
                auto& keys = *static_cast<PlugKeys*> (data);

                if (! typeAgainOnceUp (xDisplay (keys), keys.pending) && ++keys.pending.looks < heldKeyTimeoutMs / keyUpLookMs)
                    return G_SOURCE_CONTINUE;

                keys.pending = {};
                return G_SOURCE_REMOVE;
            }, &k);
        else
            k.pending = {};
    }

    return GDK_FILTER_CONTINUE;
}

// Gives the X focus to the host's top-level window; its FocusIn follows. Returns that window, or 0 when there is
// none (the plug is not embedded).
::Window giveFocusToHost (PlugKeys& k, bool watchFocus)
{
    auto* display = xDisplay (k);
    auto* gdkDisplay = gtk_widget_get_display (k.plug);

    gdk_x11_display_error_trap_push (gdkDisplay);
    const auto host = hostTopLevel (display, xWindow (k));

    if (host != 0)
    {
        if (watchFocus)
        {
            XWindowAttributes attributes {};

            if (XGetWindowAttributes (display, host, &attributes) != 0)
                XSelectInput (display, host, attributes.your_event_mask | FocusChangeMask);
        }

        XSetInputFocus (display, host, RevertToParent, CurrentTime);
    }

    gdk_x11_display_error_trap_pop_ignored (gdkDisplay);

    // Now, not once the focus change comes back: a key typed again next must find no window of ours taking it.
    // The editor needs no word of it: JUCE follows the X focus, and gives it to the page again on the next click.
    if (host != 0)
        takeKeys (k, false);

    return host;
}

void passToHost (PlugKeys& k, const GdkEventKey& key)
{
    forgetPendingKey (k);

    if (const auto host = giveFocusToHost (k, true))
    {
        k.pending = { host, (KeyCode) key.hardware_keycode, key.state, 0 };
        k.pending.timeout = g_timeout_add (unclaimedKeyTimeoutMs, [] (gpointer data) -> gboolean
        {
            auto& keys = *static_cast<PlugKeys*> (data);
            keys.pending.timeout = 0;
            forgetPendingKey (keys);
            return G_SOURCE_REMOVE;
        }, &k);
    }
}

// Runs after WebKit's own handler, so it sees only the keys the page did not use.
gboolean keyLeftByPage (GtkWidget*, GdkEventKey* key, gpointer data)
{
    auto& k = *static_cast<PlugKeys*> (data);
    const auto commandModifiers = GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_MOD4_MASK | GDK_SUPER_MASK;
    const auto withCommand = (key->state & commandModifiers) != 0;

    if (key->is_modifier)
        return GDK_EVENT_PROPAGATE;

    if (key->keyval == GDK_KEY_Escape && ! withCommand)
    {
        giveFocusToHost (k, false);
        return GDK_EVENT_STOP;
    }

    const auto functionKey = key->keyval >= GDK_KEY_F1 && key->keyval <= GDK_KEY_F35;

    if (withCommand || functionKey || key->keyval == GDK_KEY_space)
    {
        passToHost (k, *key);
        return GDK_EVENT_STOP;
    }

    return GDK_EVENT_PROPAGATE;
}

// The embedder moves the X focus to the plug and away again without asking it; either way GTK tells the view
// (for the X focus, or the embedder's word that it has it).
gboolean focusChanged (GtkWidget*, GdkEvent*, gpointer data)
{
    auto& k = *static_cast<PlugKeys*> (data);
    takeKeys (k, inputFocus (xDisplay (k)) == xWindow (k));
    return GDK_EVENT_PROPAGATE;
}

// A click into the page gives it the keyboard, whoever had it. The plug asks its embedder for the focus, but the
// embedder may believe it gave it already: a window manager that focuses a window on every click has moved the
// X focus to the host's window before the click reaches the page, while JUCE still counts the page as focused and
// so does nothing. So the plug takes the X focus itself when it lacks it, and JUCE follows the X focus. Keys are
// taken at once: one typed before the focus arrives, with the pointer over the page, is the page's already.
gboolean clickedIntoPage (GtkWidget*, GdkEvent*, gpointer data)
{
    auto& k = *static_cast<PlugKeys*> (data);
    forgetPendingKey (k);
    takeKeys (k, true);

    auto* display = xDisplay (k);
    auto* gdkDisplay = gtk_widget_get_display (k.plug);
    gdk_x11_display_error_trap_push (gdkDisplay);

    if (inputFocus (display) != xWindow (k))
        XSetInputFocus (display, xWindow (k), RevertToParent, CurrentTime);

    gdk_x11_display_error_trap_pop_ignored (gdkDisplay);
    return GDK_EVENT_PROPAGATE;
}
}

void shareKeysWithHost (GtkWidget* plug, WebKitWebView* view)
{
    auto* keys = new PlugKeys { plug, view, {} };

    gdk_window_add_filter (nullptr, watchHostFocus, keys);
    g_signal_connect_after (view, "key-press-event", G_CALLBACK (keyLeftByPage), keys);
    takeKeys (*keys, false);
    g_signal_connect (view, "focus-in-event", G_CALLBACK (focusChanged), keys);
    g_signal_connect (view, "focus-out-event", G_CALLBACK (focusChanged), keys);
    g_signal_connect (view, "button-press-event", G_CALLBACK (clickedIntoPage), keys);

    // The plug's handlers run before it destroys its children, so the view is still there to let go of.
    g_signal_connect (plug, "destroy", G_CALLBACK (+[] (GtkWidget*, gpointer data)
    {
        auto* k = static_cast<PlugKeys*> (data);
        gdk_window_remove_filter (nullptr, watchHostFocus, k);
        g_signal_handlers_disconnect_by_data (k->view, k);
        forgetPendingKey (*k);
        delete k;
    }), keys);
}
}
