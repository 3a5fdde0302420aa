#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace yw::helper
{
// Shares the keyboard between the page in a plug and the host that embeds it. A click into the page always gives
// the page the keyboard. Keys the page leaves unused and that a host acts on (space, F1-F35, anything with Ctrl,
// Alt or Super) go back to the host's window and are typed again there once that window has the focus; Escape
// alone just gives the focus back. Call once the plug shows the view.
void shareKeysWithHost (GtkWidget* plug, WebKitWebView* view);
}
