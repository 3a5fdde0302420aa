#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace yw::web
{
// Hangs the page's accessible tree (published by the helper on its plug, plugWindow) into the host's, so that a
// screen reader walking from the desktop reaches the page's controls. A GTK 3 host that embeds the editor's window
// through a GtkSocket (jalv.gtk3 through suil) has an empty accessible socket at that place: it is given the
// plug's address. Any other host offers no such place and is left as it is; there the page's tree stands
// apart from the desktop's (the helper's application lists nothing under it), and a screen reader learns of
// the page's controls only from their focus events.
void linkAccessibleTree (juce::Component& editor, unsigned long plugWindow);
}
