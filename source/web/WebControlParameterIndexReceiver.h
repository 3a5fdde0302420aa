#pragma once

#include "WebBrowserComponent.h"

namespace yw::web
{
// Which parameter the control under the pointer in the page sets, as the page's library reports it
// (ControlParameterIndexUpdater, from the controls' index marks): -1 where the pointer is on no control.
// Its options go into the browser's through Options::withOptionsFrom.
class WebControlParameterIndexReceiver : public OptionsBuilder<WebBrowserComponent::Options>
{
public:
    int getControlParameterIndex() const { return controlParameterIndex; }

    WebBrowserComponent::Options buildOptions (const WebBrowserComponent::Options& initialOptions) override
    {
        return initialOptions.withEventListener ("__juce__controlParameterIndexChanged",
                                                 [this] (const juce::var& newIndex) { controlParameterIndex = (int) newIndex; });
    }

private:
    int controlParameterIndex = -1;
};
}
