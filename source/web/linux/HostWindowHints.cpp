// This file talks to JUCE's X connection directly, so it asks for JUCE's X declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "HostWindowHints.h"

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
}

// Measures the editor and the host before and after resize(), since the host is shrunk by the
// difference and only if the two were equally wide beforehand.
void resizeInEmbeddingHost (juce::Component& editor, const std::function<void()>& resize)
{
    auto* peer = editor.getTopLevelComponent()->getPeer();

    if (peer == nullptr || (peer->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar) != 0)
    {
        resize();
        return;
    }

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto& x = *juce::X11Symbols::getInstance();
    const auto window = (::Window) peer->getNativeHandle();

    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto before = geometry (display, window);
    const auto host = hostTopLevel (display, window);
    const auto hostBefore = host != 0 ? geometry (display, host) : juce::Rectangle<int>();

    // The host's wrapper has resized its window by the time this returns.
    resize();
    const auto after = geometry (display, window);

    if (auto* hints = x.xAllocSizeHints())
    {
        // No minimum, so the host may shrink the window again.
        hints->flags = USSize | PBaseSize;
        hints->width = hints->base_width = after.getWidth();
        hints->height = hints->base_height = after.getHeight();
        x.xSetWMNormalHints (display, window, hints);
        x.xFree (hints);
    }

    // Only a host window that held nothing beside the editor but its own bars, edge to edge, is shrunk.
    const auto shrink = before.getBottomRight() - before.getPosition() - (after.getBottomRight() - after.getPosition());

    // An editor of 800x600 in a host of 800x640 that becomes 700x500 leaves the host at 700x540,
    // its bars keeping their 40 pixels. An axis that grew has a negative shrink and is clamped to
    // 0, so the host keeps its size there and growth is left to the host.
    if (host != 0 && hostBefore.getWidth() == before.getWidth() && (shrink.x > 0 || shrink.y > 0))
        x.xResizeWindow (display, host,
                         (unsigned int) (hostBefore.getWidth() - juce::jmax (0, shrink.x)),
                         (unsigned int) (hostBefore.getHeight() - juce::jmax (0, shrink.y)));
}

void leaveKeysToHost (juce::Component& editor)
{
    auto* peer = editor.getTopLevelComponent()->getPeer();

    if (peer == nullptr || (peer->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar) != 0)
        return;

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto& x = *juce::X11Symbols::getInstance();
    const auto window = (::Window) peer->getNativeHandle();

    juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes {};

    // XSelectInput replaces this client's whole mask for the window, so the current one is read
    // first and only the key bits are taken out; without that, JUCE would lose its other events.
    // Other clients' masks on the window are not touched.
    if (x.xGetWindowAttributes (display, window, &attributes) != 0)
        x.xSelectInput (display, window, attributes.your_event_mask & ~(KeyPressMask | KeyReleaseMask));
}
}
