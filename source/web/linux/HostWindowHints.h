#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace yw::web
{
// Resizes an editor embedded in a host's window (resize() sets its bounds) so that the host's window follows
// both ways. suil's X11-in-GTK wrapper (jalv.gtk3 and other GTK hosts) takes the window's hints, else the first
// size it saw, as the natural size and the last requested size as the minimum, and a GTK window grows with its
// content but never shrinks on its own: so the new size is offered as the natural one, and a host window that
// wrapped the editor tightly before is shrunk by as much as the editor. A window of JUCE's own on the desktop
// (the Standalone's) is resized by JUCE. Under a window manager the request for either is made again once the
// window's size limits allow the new size.
void resizeInEmbeddingHost (juce::Component& editor, const std::function<void()>& resize);

// Keeps the window of an editor embedded in a host's window from selecting keys. The page takes its keys in the
// helper's window, and gives those it does not use back to the host by typing them again: X would hand them to
// the first window under the pointer that selects keys, which must be the host's, not the editor's. A window
// of JUCE's own on the desktop (the Standalone's) is the host itself, and keeps its keys.
void leaveKeysToHost (juce::Component& editor);

// The host's window that the editor's own sits in; 0 for a window of JUCE's own on the desktop, or none yet.
unsigned long embeddingWindow (juce::Component& editor);
}
