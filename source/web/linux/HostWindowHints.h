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
// A GTK host at a window scale above 1 (GDK_SCALE=2) counts in its own pixels, each several X pixels wide: it is
// told the size in that unit, so that its window matches the page.
void resizeInEmbeddingHost (juce::Component& editor, const std::function<void()>& resize);

// suil then resizes the editor's window to that number of X pixels, a fraction of the page. Called when the editor
// is resized: if the window has just been given exactly the size the host was told, it is put back to its own
// size in X pixels (the host's window holds it whole) and true says the editor keeps its layout meanwhile.
bool keepSizeAgainstHostUnits (juce::Component& editor);

// Keeps the window of an editor embedded in a host's window from selecting keys. The page takes its keys in the
// helper's window, and gives those it does not use back to the host by typing them again: X would hand them to
// the first window under the pointer that selects keys, which must be the host's, not the editor's. A window
// of JUCE's own on the desktop (the Standalone's) is the host itself, and keeps its keys.
void leaveKeysToHost (juce::Component& editor);

// The host's window that the editor's own sits in; 0 for a window of JUCE's own on the desktop, or none yet.
unsigned long embeddingWindow (juce::Component& editor);
}
