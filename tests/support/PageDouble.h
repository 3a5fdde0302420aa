#pragma once

#include "web/WebBrowserComponent.h"

#include <memory>
#include <vector>

namespace juce
{
// JUCE's own message pump on this platform; the tests run the message thread by hand.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Runs the message loop until the condition holds or the time is up.
template <typename Condition>
bool pumpMessagesUntil (Condition condition, int timeoutMs = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

inline void pumpMessagesFor (int ms)
{
    pumpMessagesUntil ([] { return false; }, ms);
}

// What reached the page, kept apart from the page double so it can outlive the browser.
struct PageLog
{
    struct Event
    {
        juce::String id;
        juce::var payload;
    };

    std::vector<Event> events;
    std::vector<juce::String> addresses;
    std::vector<std::pair<juce::String, int>> scripts;
    std::vector<bool> contextMenuTaken; // each time the page end was told whether right-clicks go to the editor

    std::vector<juce::var> payloadsOf (const juce::String& id) const
    {
        std::vector<juce::var> found;
        for (const auto& e : events)
            if (e.id == id)
                found.push_back (e.payload);
        return found;
    }
};

// Stands where the web view would be: records everything sent to the page.
class PageDouble : public yw::web::WebViewTransport
{
public:
    explicit PageDouble (std::shared_ptr<PageLog> logIn) : log (std::move (logIn)) {}

    void goToURL (const juce::String& url) override { log->addresses.push_back (url); }

    void emitEvent (const juce::String& eventId, const juce::String& json) override
    {
        log->events.push_back ({ eventId, juce::JSON::fromString (json) });
    }

    void evaluateJavascript (const juce::String& script, int resultId) override { log->scripts.emplace_back (script, resultId); }

    void setContextMenuTaken (bool taken) override { log->contextMenuTaken.push_back (taken); }

private:
    std::shared_ptr<PageLog> log;
};

// Puts a page double in place of the browser's web view and returns its log.
inline std::shared_ptr<PageLog> attachPageDouble (yw::web::WebBrowserComponent& browser)
{
    auto log = std::make_shared<PageLog>();
    browser.setTransport (std::make_unique<PageDouble> (log));
    return log;
}

// The exact text the page's library posts for an event.
inline juce::String pageMessage (const juce::String& eventId, const juce::String& payloadJson)
{
    return "{\"eventId\":\"" + eventId + "\",\"payload\":" + payloadJson + "}";
}
