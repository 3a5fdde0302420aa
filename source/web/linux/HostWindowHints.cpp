// This file talks to JUCE's X connection directly, so it asks for JUCE's X declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "HostWindowHints.h"
#include "EmbeddingErrorGuard.h"
#include "WindowProperty.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <dlfcn.h>
#include <map>
#include <optional>

namespace yw::web
{
namespace
{
    // Position is relative to the parent window, and an empty rectangle stands for a failed query.
    juce::Rectangle<int> geometry (::Display* display, ::Window window)
    {
        ::Window root = 0;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;

        if (juce::X11Symbols::getInstance()->xGetGeometry (display, window, &root, &x, &y, &width, &height, &border, &depth) == 0)
            return {};

        return { x, y, (int) width, (int) height };
    }

    ::Window parentOf (::Display* display, ::Window window)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (juce::X11Symbols::getInstance()->xQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return 0;

        // Xlib allocates the list of children even though only the parent is wanted.
        if (children != nullptr)
            juce::X11Symbols::getInstance()->xFree (children);

        // Returning 0 for a child of the root ends the walk in hostTopLevel().
        return parent == root ? 0 : parent;
    }

    // A window of JUCE's own on the desktop (the Standalone's), rather than one inside a host's window: it sits
    // right below the root, or a window manager manages it (it gave it WM_STATE and put a frame around it).
    bool isOwnTopLevel (::Display* display, ::Window window)
    {
        if (parentOf (display, window) == 0)
            return true;

        const auto managed = readWindowProperty (display, window, "WM_STATE", 0);
        return managed.has_value() && managed->type != None;
    }

    // The host's own top-level window: the highest ancestor that a client named (a window manager's frame
    // above it has no class).
    ::Window hostTopLevel (::Display* display, ::Window window)
    {
        auto& x = *juce::X11Symbols::getInstance();
        const auto classAtom = x.xInternAtom (display, "WM_CLASS", True);
        ::Window found = 0;

        // Starts at the parent, so the editor's own window is never the answer. Each match
        // overwrites the one below it: with a classed wrapper, a classed host window and a bare
        // frame above, the host window remains.
        for (auto w = parentOf (display, window); w != 0; w = parentOf (display, w))
        {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, remaining = 0;
            unsigned char* data = nullptr;

            // Only the presence of the property counts. Xlib leaves data null when the window does
            // not have it.
            if (x.xGetWindowProperty (display, w, classAtom, 0, 64, False, AnyPropertyType, &type, &format, &items, &remaining, &data) == Success
                && data != nullptr)
            {
                x.xFree (data);
                found = w;
            }
        }

        return found;
    }

    // Xlib reads every event that comes in while it waits for a reply into a queue of its own, and JUCE looks
    // only for data on the connection: an event taken in by a round trip waits there until more data comes,
    // which, once the windows have settled, may be never. So whatever the looks made here took in is handed to
    // JUCE's handler of the connection, from the message loop (not inside the look's caller).
    void handOverQueuedEvents (::Display* display)
    {
        auto& x = *juce::X11Symbols::getInstance();

        if (x.xEventsQueued (display, QueuedAlready) > 0)
            juce::MessageManager::callAsync ([connection = x.xConnectionNumber (display)]
            {
                juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
            });
    }

    // A window manager clamps a request to resize a top-level window to the window's own minimum and maximum as
    // it last read them. A GTK host lowers its minimum only once it has taken in the editor's new size, a moment
    // after the request; JUCE's own window passes through limits of its old size while it resizes. So the request
    // is made again as soon as the window's limits let it have the size asked for, looked at every few
    // milliseconds until then (two seconds at most), and forgotten once the window has that size or a newer
    // request comes. Without a window manager the first request already holds.
    // Meanwhile a GTK host resizes the editor's window to each of its allocations, the last one once its own
    // window has the new size: the looks go on until the editor's window is back at its own size and JUCE has
    // taken that in.
    class HostWindowResize : private juce::Timer,
                       private juce::DeletedAtShutdown
    {
    public:
        ~HostWindowResize() override { clearSingletonInstance(); }

        static void request (::Window host, juce::Point<int> size, juce::Component& editor, juce::Point<int> editorSize)
        {
            auto& shrink = *getInstance();
            shrink.host = host;
            shrink.size = size;
            shrink.editor = editor.getTopLevelComponent();
            shrink.editorSize = editorSize;
            shrink.looks = 0;
            shrink.askedSinceLimitsAllowed = false;

            if (! shrink.errorGuard.has_value())
                shrink.errorGuard.emplace();

            shrink.resize();
            shrink.startTimer (lookPeriodMs);
        }

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (HostWindowResize)

    private:
        static constexpr int lookPeriodMs = 10;
        static constexpr int maximumLooks = 200;

        void resize()
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            juce::X11Symbols::getInstance()->xResizeWindow (juce::XWindowSystem::getInstance()->getDisplay(), host,
                                                            (unsigned int) size.x, (unsigned int) size.y);
        }

        // WM_NORMAL_HINTS as stored: flags, x, y, width, height, the minimum width and height, the maximum's.
        bool limitsAllowSize()
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            const auto hints = readWindowProperty (juce::XWindowSystem::getInstance()->getDisplay(), host, "WM_NORMAL_HINTS", 9);

            if (! hints.has_value() || hints->numbers.size() < 9)
                return false;

            const auto& fields = hints->numbers;
            return ((fields[0] & PMinSize) == 0 || (fields[5] <= size.x && fields[6] <= size.y))
                && ((fields[0] & PMaxSize) == 0 || (fields[7] >= size.x && fields[8] >= size.y));
        }

        // The editor's window has its own size again, and JUCE knows it (JUCE's bounds are rounded to its units).
        bool editorWindowSettled (::Display* display)
        {
            auto* peer = editor != nullptr ? editor->getPeer() : nullptr;

            if (peer == nullptr)
                return true;

            const auto actual = geometry (display, (::Window) peer->getNativeHandle());
            const auto believed = (peer->getBounds().toDouble() * peer->getPlatformScaleFactor()).toNearestInt();
            const auto near = [] (int a, int b) { return std::abs (a - b) <= 1; };
            return actual.isEmpty()
                || (actual.getWidth() == editorSize.x && actual.getHeight() == editorSize.y
                    && near (believed.getWidth(), editorSize.x) && near (believed.getHeight(), editorSize.y));
        }

        void timerCallback() override
        {
            auto* display = juce::XWindowSystem::getInstance()->getDisplay();
            const auto now = geometry (display, host);
            const auto hostHasSize = now.getWidth() == size.x && now.getHeight() == size.y;
            const auto settled = hostHasSize && editorWindowSettled (display);
            handOverQueuedEvents (display);

            // The look just made was a round trip, so any error of an earlier request has come in by now.
            if (++looks > maximumLooks || now.isEmpty() || settled)
            {
                stopTimer();
                errorGuard.reset();
                return;
            }

            if (hostHasSize)
                return;

            // Asked once more when the limits first allow it; the window manager answers that one.
            const auto allows = limitsAllowSize();
            handOverQueuedEvents (display);

            if (allows && ! askedSinceLimitsAllowed)
                resize();

            askedSinceLimitsAllowed = allows;
        }

        std::optional<EmbeddingErrorGuard> errorGuard; // while it asks: the host's window may go at any moment
        ::Window host = 0;
        juce::Point<int> size;
        juce::Component::SafePointer<juce::Component> editor;
        juce::Point<int> editorSize;
        int looks = 0;
        bool askedSinceLimitsAllowed = false;
    };

    JUCE_IMPLEMENT_SINGLETON (HostWindowResize)

    // The host's GTK, looked up by name: the plug-in links no GTK, and finds none in a host without it.
    template <typename Function>
    Function gtkFunction (const char* name) { return reinterpret_cast<Function> (dlsym (RTLD_DEFAULT, name)); }

    // How many X pixels a GTK host draws per pixel of its own (GDK_SCALE, or Xsettings' window scale) for the
    // window the editor sits in; 1 in a host without GTK, nothing when GTK cannot be asked (off its own thread).
    std::optional<int> gtkWindowScale (::Window hostWindow)
    {
        const auto isOwner = gtkFunction<int (*) (void*)> ("g_main_context_is_owner");
        const auto defaultContext = gtkFunction<void* (*)()> ("g_main_context_default");
        const auto defaultDisplay = gtkFunction<void* (*)()> ("gdk_display_get_default");
        const auto lookupWindow = gtkFunction<void* (*) (void*, unsigned long)> ("gdk_x11_window_lookup_for_display");
        const auto scaleOf = gtkFunction<int (*) (void*)> ("gdk_window_get_scale_factor");

        if (isOwner == nullptr || defaultContext == nullptr || defaultDisplay == nullptr || lookupWindow == nullptr
            || scaleOf == nullptr || defaultDisplay() == nullptr)
            return 1;

        if (isOwner (defaultContext()) == 0)
            return std::nullopt;

        auto* gdkWindow = lookupWindow (defaultDisplay(), hostWindow);
        return gdkWindow != nullptr ? juce::jmax (1, scaleOf (gdkWindow)) : 1;
    }

    // The size each editor's window was given in X pixels, the one its host was told in its own unit, and the
    // host's scale between the two.
    struct SizeInHostUnits
    {
        juce::Point<int> pixels, hostUnits;
        int scale = 1;
    };

    // The size the editor's window asks its host for. No minimum, so the host may shrink the window again; but
    // suil takes the last size JUCE requested (in X pixels) as the minimum unless the hints give one, so a scaled
    // host is given the size as its minimum.
    void offerSize (::Display* display, ::Window window, juce::Point<int> size, bool asMinimum)
    {
        auto& x = *juce::X11Symbols::getInstance();

        if (auto* hints = x.xAllocSizeHints())
        {
            hints->flags = USSize | PBaseSize | (asMinimum ? PMinSize : 0);
            hints->width = hints->base_width = hints->min_width = size.x;
            hints->height = hints->base_height = hints->min_height = size.y;
            x.xSetWMNormalHints (display, window, hints);
            x.xFree (hints);
        }
    }

    std::map<::Window, SizeInHostUnits>& sizesInHostUnits()
    {
        static std::map<::Window, SizeInHostUnits> sizes;
        return sizes;
    }
}

void resizeInEmbeddingHost (juce::Component& editor, const std::function<void()>& resize)
{
    auto* peer = editor.getTopLevelComponent()->getPeer();

    if (peer == nullptr)
    {
        resize();
        return;
    }

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto window = (::Window) peer->getNativeHandle();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    // The Standalone's window is JUCE's own: JUCE resizes it, and a window manager may refuse that.
    if (isOwnTopLevel (display, window))
    {
        resize();
        const auto size = (editor.getTopLevelComponent()->getLocalBounds().toDouble() * peer->getPlatformScaleFactor()).toNearestInt();
        HostWindowResize::request (window, { size.getWidth(), size.getHeight() }, editor, { size.getWidth(), size.getHeight() });
        return;
    }

    const auto before = geometry (display, window);
    const auto host = hostTopLevel (display, window);
    const auto hostBefore = host != 0 ? geometry (display, host) : juce::Rectangle<int>();

    // The host's wrapper has resized its window by the time this returns.
    resize();
    const auto after = geometry (display, window);

    // A GTK host at a window scale above 1 takes the numbers as its own pixels, each that many X pixels wide.
    // Where GTK cannot be asked just now, the scale it gave last holds.
    const auto known = sizesInHostUnits().find (window);
    const auto scale = gtkWindowScale (parentOf (display, window)).value_or (known != sizesInHostUnits().end() ? known->second.scale : 1);
    const juce::Point<int> inHostUnits { after.getWidth() / scale, after.getHeight() / scale };

    if (scale > 1)
        sizesInHostUnits()[window] = { { after.getWidth(), after.getHeight() }, inHostUnits, scale };
    else
        sizesInHostUnits().erase (window);

    offerSize (display, window, inHostUnits, scale > 1);

    // Only a host window that held nothing beside the editor but its own bars, edge to edge, is shrunk.
    const auto shrink = before.getBottomRight() - before.getPosition() - (after.getBottomRight() - after.getPosition());

    if (host != 0 && hostBefore.getWidth() == before.getWidth() && (shrink.x > 0 || shrink.y > 0))
        HostWindowResize::request (host, { hostBefore.getWidth() - juce::jmax (0, shrink.x), hostBefore.getHeight() - juce::jmax (0, shrink.y) },
                                   editor, { after.getWidth(), after.getHeight() });
}

bool keepSizeAgainstHostUnits (juce::Component& editor)
{
    auto* peer = editor.getTopLevelComponent()->getPeer();

    if (peer == nullptr)
        return false;

    const auto window = (::Window) peer->getNativeHandle();
    const auto found = sizesInHostUnits().find (window);

    if (found == sizesInHostUnits().end())
        return false;

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto now = geometry (display, window);
    handOverQueuedEvents (display);

    if (now.getWidth() != found->second.hostUnits.x || now.getHeight() != found->second.hostUnits.y)
        return false;

    const EmbeddingErrorGuard errorGuard;
    juce::X11Symbols::getInstance()->xResizeWindow (display, window, (unsigned int) found->second.pixels.x,
                                                    (unsigned int) found->second.pixels.y);
    return true;
}

unsigned long embeddingWindow (juce::Component& editor)
{
    auto* peer = editor.getTopLevelComponent()->getPeer();

    if (peer == nullptr)
        return 0;

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto window = (::Window) peer->getNativeHandle();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return isOwnTopLevel (display, window) ? 0 : parentOf (display, window);
}

void leaveKeysToHost (juce::Component& editor)
{
    auto* peer = editor.getTopLevelComponent()->getPeer();

    if (peer == nullptr)
        return;

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto& x = *juce::X11Symbols::getInstance();
    const auto window = (::Window) peer->getNativeHandle();

    juce::XWindowSystemUtilities::ScopedXLock lock;

    if (isOwnTopLevel (display, window))
        return;

    XWindowAttributes attributes {};

    if (x.xGetWindowAttributes (display, window, &attributes) != 0)
        x.xSelectInput (display, window, attributes.your_event_mask & ~(KeyPressMask | KeyReleaseMask));
}
}
