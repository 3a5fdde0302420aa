#pragma once

#include "../WebBrowserComponent.h"

namespace yw::web
{
// The web view of this platform: a helper process that shows the page in a GtkPlug which the browser
// component embeds. The helper starts once the browser component is in a window on screen. Without
// a display it stays idle and everything sent to it is dropped.
std::unique_ptr<WebViewTransport> createHelperWebView (WebBrowserComponent& owner);

// The helper executable, beside the shared object (or program) this code was linked into.
juce::File helperExecutable();
}
