#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace yw::helper
{
// The windows above a window, nearest first, up to the one right below the root. Call inside an X error trap:
// the windows of other processes (the host's) may go at any moment, and the walk ends where one has gone.
inline std::vector<::Window> ancestorsOf (::Display* display, ::Window window)
{
    std::vector<::Window> found;

    for (auto w = window;;)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, w, &root, &parent, &children, &count) == 0)
            return found;

        if (children != nullptr)
            XFree (children);

        if (parent == 0 || parent == root)
            return found;

        found.push_back (w = parent);
    }
}
}
