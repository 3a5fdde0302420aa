// This file talks to JUCE's X connection directly, so it asks for JUCE's X declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "EmbeddingErrorGuard.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace yw::web
{
namespace
{
    int users = 0;
    ::Display* juceDisplay = nullptr;
    XErrorHandler previous = nullptr;

    int ignoreJuceErrors (::Display* display, XErrorEvent* event)
    {
        if (display == juceDisplay || previous == nullptr)
            return 0;

        return previous (display, event);
    }
}

EmbeddingErrorGuard::EmbeddingErrorGuard()
{
    if (users++ == 0)
    {
        juceDisplay = juce::XWindowSystem::getInstance()->getDisplay();
        previous = juce::X11Symbols::getInstance()->xSetErrorHandler (ignoreJuceErrors);
    }
}

EmbeddingErrorGuard::~EmbeddingErrorGuard()
{
    if (--users > 0)
        return;

    auto* x = juce::X11Symbols::getInstance();

    if (juceDisplay != nullptr)
        x->xSync (juceDisplay, False);

    // Only put the old handler back if nobody has replaced ours in the meantime.
    if (auto current = x->xSetErrorHandler (previous); current != ignoreJuceErrors)
        x->xSetErrorHandler (current);
}
}
