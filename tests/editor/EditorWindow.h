#pragma once

// What the programs that open the editor in a real window under a bare X server share.

#include "PageDouble.h"

// A bare X server lacks the atoms a window manager makes. JUCE only looks them up, once, when it
// starts, and later sends requests naming atom 0, which X answers with a fatal error; so they must be
// made before JUCE starts. Returns false without a display.
bool makeWindowManagerAtoms();

// Runs a script in the page and returns its result, or an error text. After the timeout it gives up; a result
// that comes later goes into a holder the caller no longer reads.
inline juce::var evaluateInPage (yw::web::WebBrowserComponent& browser, const juce::String& script, int timeoutMs = 3000)
{
    auto result = std::make_shared<std::optional<juce::var>>();

    browser.evaluateJavascript (script, [result] (yw::web::WebBrowserComponent::EvaluationResult r)
    {
        *result = r.getResult() != nullptr ? *r.getResult() : juce::var ("error: " + r.getError()->message);
    });

    if (! pumpMessagesUntil ([&result] { return result->has_value(); }, timeoutMs))
        return "error: no answer";

    return **result;
}
