// This file talks to JUCE's X connection directly, so it asks for JUCE's X declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "HostAccessibility.h"
#include "HostWindowHints.h"
#include "WindowProperty.h"

#include <dlfcn.h>

namespace yw::web
{
namespace
{
    // What GTK's plug publishes on its window: the bus name and object path of its accessible root.
    std::string accessiblePath (::Display* display, ::Window plug)
    {
        const auto path = readWindowProperty (display, plug, "_XEMBED_AT_SPI_PATH", 1024, true);
        return path.has_value() ? path->text : std::string();
    }

    // The host's GTK, looked up by name: the plug-in links no GTK, and finds none in a host without it.
    template <typename Function>
    Function gtkFunction (const char* name) { return reinterpret_cast<Function> (dlsym (RTLD_DEFAULT, name)); }
}

void linkAccessibleTree (juce::Component& editor, unsigned long plugWindow)
{
    const auto hostWindow = (::Window) embeddingWindow (editor);

    if (hostWindow == 0 || plugWindow == 0)
        return;

    const auto isOwner = gtkFunction<int (*) (void*)> ("g_main_context_is_owner");
    const auto defaultContext = gtkFunction<void* (*)()> ("g_main_context_default");
    const auto defaultDisplay = gtkFunction<void* (*)()> ("gdk_display_get_default");
    const auto lookupWindow = gtkFunction<void* (*) (void*, unsigned long)> ("gdk_x11_window_lookup_for_display");
    const auto userData = gtkFunction<void (*) (void*, void**)> ("gdk_window_get_user_data");
    const auto widgetParent = gtkFunction<void* (*) (void*)> ("gtk_widget_get_parent");
    const auto socketType = gtkFunction<unsigned long (*)()> ("gtk_socket_get_type");
    const auto isA = gtkFunction<int (*) (void*, unsigned long)> ("g_type_check_instance_is_a");
    const auto accessibleOf = gtkFunction<void* (*) (void*)> ("gtk_widget_get_accessible");
    const auto socketAccessibleType = gtkFunction<unsigned long (*)()> ("gtk_socket_accessible_get_type");
    const auto embed = gtkFunction<void (*) (void*, char*)> ("gtk_socket_accessible_embed");

    // GTK may be called only from its own thread: in jalv.gtk3 JUCE's message thread is that thread.
    if (isOwner == nullptr || defaultContext == nullptr || defaultDisplay == nullptr || lookupWindow == nullptr
        || userData == nullptr || widgetParent == nullptr || socketType == nullptr || isA == nullptr
        || accessibleOf == nullptr || socketAccessibleType == nullptr || embed == nullptr
        || isOwner (defaultContext()) == 0)
        return;

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto path = accessiblePath (display, (::Window) plugWindow);
    auto* gdkDisplay = defaultDisplay();

    if (path.empty() || gdkDisplay == nullptr)
        return;

    // The editor's window sits in the host's GtkPlug (suil's), which sits in the host's GtkSocket.
    auto* gdkWindow = lookupWindow (gdkDisplay, hostWindow);
    void* plug = nullptr;

    if (gdkWindow != nullptr)
        userData (gdkWindow, &plug);

    auto* socket = plug != nullptr ? widgetParent (plug) : nullptr;

    if (socket == nullptr || isA (socket, socketType()) == 0)
        return;

    auto* accessible = accessibleOf (socket);

    if (accessible != nullptr && isA (accessible, socketAccessibleType()) != 0)
        embed (accessible, path.data());
}
}
