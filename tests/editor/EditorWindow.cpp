#include "EditorWindow.h"

#include <X11/Xlib.h>

bool makeWindowManagerAtoms()
{
    // The connection stays open: a bare server forgets its atoms when its last client leaves.
    static auto* const display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
                        "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL" })
        XInternAtom (display, name, False);

    return true;
}
