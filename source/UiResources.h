#pragma once

#include "web/WebBrowserComponent.h"

namespace yw::ui
{
// The page's file for a path asked of the resource provider, or nothing when there is no such file.
std::optional<yw::web::WebBrowserComponent::Resource> pageResource (const juce::String& path);

juce::String mimeTypeFor (const juce::String& fileName);
}
