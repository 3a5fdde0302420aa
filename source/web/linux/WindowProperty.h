#pragma once

// For files that ask for JUCE's X declarations (JUCE_GUI_BASICS_INCLUDE_XHEADERS) before including it.
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <string>
#include <vector>

namespace yw::web
{
// One property of an X window as the server stores it, read through JUCE's X connection. `type` is None when
// the window does not have it. 8-bit items arrive as text, 32-bit ones as Xlib hands them out, one a long.
struct WindowProperty
{
    Atom type = None;
    std::string text;
    std::vector<long> numbers;
};

// The property `name`, up to `maximumLength` 32-bit units of it as X counts (0 asks only whether it is there),
// of any type, or only of a type named as the property itself when `typeIsName` (as GTK's plug stores its
// accessible address). Nothing when the server knows no such name or the request fails.
inline std::optional<WindowProperty> readWindowProperty (::Display* display, ::Window window, const char* name,
                                                         long maximumLength, bool typeIsName = false)
{
    auto& x = *juce::X11Symbols::getInstance();
    const auto property = x.xInternAtom (display, name, True);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;

    if (property == None
        || x.xGetWindowProperty (display, window, property, 0, maximumLength, False,
                                 typeIsName ? property : (Atom) AnyPropertyType,
                                 &type, &format, &items, &remaining, &data) != Success)
        return std::nullopt;

    WindowProperty read;
    read.type = type;

    if (data != nullptr)
    {
        if (format == 8)
            read.text.assign (reinterpret_cast<const char*> (data), items);
        else if (format == 32)
            read.numbers.assign (reinterpret_cast<const long*> (data), reinterpret_cast<const long*> (data) + items);

        x.xFree (data);
    }

    return read;
}
}
