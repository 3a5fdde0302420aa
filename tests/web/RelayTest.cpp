/*
 * Checks the two-way path between web relays and a processor's parameters with no real web view:
 * page messages go in through handleMessageFromPage, and what the browser emits lands in a PageLog
 * that the tests read back. BoundControls wires one slider and one toggle to a full processor,
 * while HostView listens from the host's side. The page speaks in a parameter's own units and the
 * host in normalised 0 to 1 values, so expectations often convert between the two. Events gather
 * in the log from set-up onwards, which is why several tests clear it just before the action they
 * measure.
 */
#include "PageDouble.h"
#include "PluginProcessor.h"
#include "web/WebRelays.h"

#include <gtest/gtest.h>

#include <thread>

using yw::web::WebBrowserComponent;

namespace
{
// Records what a host would see of one parameter.
struct HostView : juce::AudioProcessorParameter::Listener
{
    // One text entry per callback in order of arrival, so values and gesture marks can be compared
    // as a single sequence.
    std::vector<juce::String> calls;

    void parameterValueChanged (int, float value) override { calls.push_back ("value " + juce::String (value, 3)); }
    void parameterGestureChanged (int, bool starting) override { calls.push_back (starting ? "begin" : "end"); }
};

// One slider relay and one toggle relay, attached to a processor's parameters, in a browser whose page is a double.
struct BoundControls
{
    // Both ids must name existing parameters, since the results of getParameter are dereferenced.
    // Each id also ends the relay's event name: "filter" is reached as "__juce__sliderfilter".
    BoundControls (const juce::String& sliderId, const juce::String& toggleId)
        : slider (sliderId), toggle (toggleId),
          browser (WebBrowserComponent::Options {}.withOptionsFrom (slider).withOptionsFrom (toggle)),
          page (attachPageDouble (browser))
    {
        browser.setVisible (true);
        sliderAttachment = std::make_unique<yw::web::WebSliderParameterAttachment> (*processor.parameters.getParameter (sliderId), slider, nullptr);
        toggleAttachment = std::make_unique<yw::web::WebToggleButtonParameterAttachment> (*processor.parameters.getParameter (toggleId), toggle, nullptr);
    }

    // The member order matters. The browser's options are built from the relays and the page from
    // the browser, so each must come after what it uses; on destruction the attachments go first,
    // while the parameters and relays they were given still exist.
    YWTindrelProcessor processor;
    yw::web::WebSliderRelay slider;
    yw::web::WebToggleButtonRelay toggle;
    WebBrowserComponent browser;
    std::shared_ptr<PageLog> page;
    std::unique_ptr<yw::web::WebSliderParameterAttachment> sliderAttachment;
    std::unique_ptr<yw::web::WebToggleButtonParameterAttachment> toggleAttachment;
};

// Joins the types into one string, so a single comparison covers both count and order. Asserting
// on it first also makes it safe to index the payloads afterwards.
juce::String eventTypes (const std::vector<juce::var>& payloads)
{
    juce::StringArray types;
    for (const auto& p : payloads)
        types.add (p["eventType"].toString());
    return types.joinIntoString (",");
}
}

TEST (Relays, InitialUpdateSendsPropertiesThenValueInTheParametersOwnUnits)
{
    BoundControls controls ("filter", "step7");
    controls.processor.parameters.getParameter ("filter")->setValueNotifyingHost (0.25f); // -0.5 on its -1..1 range
    // Lets anything the change above has queued arrive before the log is cleared, so that only the
    // answers to the two requests are left in it.
    pumpMessagesFor (10);
    controls.page->events.clear();

    controls.browser.handleMessageFromPage (pageMessage ("__juce__sliderfilter", R"({"eventType":"requestInitialUpdate"})"));
    controls.browser.handleMessageFromPage (pageMessage ("__juce__togglestep7", R"({"eventType":"requestInitialUpdate"})"));

    const auto slider = controls.page->payloadsOf ("__juce__sliderfilter");
    ASSERT_EQ (eventTypes (slider), "propertiesChanged,valueChanged");
    EXPECT_EQ ((double) slider[0]["start"], -1.0);
    EXPECT_EQ ((double) slider[0]["end"], 1.0);
    EXPECT_EQ ((double) slider[0]["skew"], 1.0);
    EXPECT_EQ (slider[0]["name"].toString(), "Filter");
    // The position in the processor's parameter list; adding a parameter ahead of this one would
    // shift it.
    EXPECT_EQ ((int) slider[0]["parameterIndex"], 4);
    EXPECT_TRUE (slider[0].hasProperty ("label") && slider[0].hasProperty ("numSteps") && slider[0].hasProperty ("interval"));
    EXPECT_NEAR ((double) slider[1]["value"], -0.5, 1e-6);

    const auto toggle = controls.page->payloadsOf ("__juce__togglestep7");
    ASSERT_EQ (eventTypes (toggle), "propertiesChanged,valueChanged");
    EXPECT_EQ (toggle[0]["name"].toString(), "Paso 8");
    EXPECT_EQ ((int) toggle[0]["parameterIndex"], 22);
    // The type is checked apart from the value, because a juce::var holding the number 1 would
    // also convert to true.
    EXPECT_TRUE (toggle[1]["value"].isBool());
    // Nothing in this test touches step7, so its value is still the default: on where the pattern
    // has an 'x' at index 7.
    EXPECT_EQ ((bool) toggle[1]["value"], yw::params::defaultPattern[7] == 'x');
}

TEST (Relays, ADragOnThePageIsOneHostGesture)
{
    BoundControls controls ("filter", "gate");
    auto* filter = controls.processor.parameters.getParameter ("filter");
    HostView host;
    filter->addListener (&host);

    // The page sends values on the filter's -1..1 range and the host sees them normalised: 0.5
    // becomes (0.5 + 1) / 2 = 0.75, and -0.25 becomes 0.375.
    for (auto* payload : { R"({"eventType":"sliderDragStarted"})", R"({"eventType":"valueChanged","value":0.5})",
                           R"({"eventType":"valueChanged","value":-0.25})", R"({"eventType":"sliderDragEnded"})" })
        controls.browser.handleMessageFromPage (pageMessage ("__juce__sliderfilter", payload));

    // The listener is a local destroyed before the processor, so it must be taken off first.
    filter->removeListener (&host);
    EXPECT_EQ (juce::StringArray (host.calls.data(), (int) host.calls.size()).joinIntoString (" | "),
               "begin | value 0.750 | value 0.375 | end");
    EXPECT_NEAR (filter->convertFrom0to1 (filter->getValue()), -0.25f, 1e-6f);
}

TEST (Relays, ChoiceParametersTravelAsIndices)
{
    BoundControls controls ("div", "gate");
    auto* div = dynamic_cast<juce::AudioParameterChoice*> (controls.processor.parameters.getParameter ("div"));
    ASSERT_NE (div, nullptr);

    controls.browser.handleMessageFromPage (pageMessage ("__juce__sliderdiv", R"({"eventType":"requestInitialUpdate"})"));
    const auto properties = controls.page->payloadsOf ("__juce__sliderdiv").front();
    EXPECT_EQ ((double) properties["start"], 0.0);
    // The last index, not the number of choices: five choices run from 0 to 4.
    EXPECT_EQ ((double) properties["end"], 4.0);
    EXPECT_EQ ((double) properties["interval"], 1.0);

    controls.browser.handleMessageFromPage (pageMessage ("__juce__sliderdiv", R"({"eventType":"valueChanged","value":3})"));
    EXPECT_EQ (div->getIndex(), 3);

    controls.page->events.clear();
    *div = 1;
    // Read without pumping messages: a change made on the message thread has to reach the page at
    // once, and only once.
    const auto values = controls.page->payloadsOf ("__juce__sliderdiv");
    ASSERT_EQ (values.size(), 1u);
    EXPECT_EQ ((double) values[0]["value"], 1.0);
}

TEST (Relays, TogglesFromThePageSetTheParameterAndHostChangesComeBack)
{
    BoundControls controls ("mix", "step7");
    auto* step = controls.processor.parameters.getParameter ("step7");

    controls.browser.handleMessageFromPage (pageMessage ("__juce__togglestep7", R"({"eventType":"valueChanged","value":false})"));
    EXPECT_EQ (step->getValue(), 0.0f);
    controls.browser.handleMessageFromPage (pageMessage ("__juce__togglestep7", R"({"eventType":"valueChanged","value":true})"));
    EXPECT_EQ (step->getValue(), 1.0f);

    controls.page->events.clear();
    step->setValueNotifyingHost (0.0f);
    const auto values = controls.page->payloadsOf ("__juce__togglestep7");
    ASSERT_EQ (values.size(), 1u);
    EXPECT_EQ (values[0]["eventType"].toString(), "valueChanged");
    EXPECT_FALSE ((bool) values[0]["value"]);
}

TEST (Relays, AutomationFromAnotherThreadReachesThePageOnTheMessageThread)
{
    BoundControls controls ("mix", "step7");
    controls.page->events.clear();

    std::thread automation ([&controls]
    {
        controls.processor.parameters.getParameter ("mix")->setValueNotifyingHost (0.125f);
        controls.processor.parameters.getParameter ("step7")->setValueNotifyingHost (1.0f);
        controls.processor.parameters.getParameter ("step7")->setValueNotifyingHost (0.0f);
    });
    automation.join();

    // The thread has been joined but no messages pumped yet, so any event found here would have
    // been sent from the automation thread itself.
    EXPECT_TRUE (controls.page->events.empty()) << "nothing may reach the page from the automation thread";

    ASSERT_TRUE (pumpMessagesUntil ([&controls]
    {
        return ! controls.page->payloadsOf ("__juce__slidermix").empty() && ! controls.page->payloadsOf ("__juce__togglestep7").empty();
    }));

    // Only the last event of each relay is checked, so it does not matter whether step7's brief 1
    // is sent or merged into the final 0.
    EXPECT_NEAR ((double) controls.page->payloadsOf ("__juce__slidermix").back()["value"], 0.125, 1e-6);
    EXPECT_FALSE ((bool) controls.page->payloadsOf ("__juce__togglestep7").back()["value"]);
}

TEST (Relays, NothingIsSentOnceTheBrowserIsGone)
{
    YWTindrelProcessor processor;
    yw::web::WebSliderRelay slider ("mix");
    // Shared with the transport, which the browser owns, so the log can still be read after both
    // are gone.
    auto log = std::make_shared<PageLog>();

    {
        WebBrowserComponent browser (WebBrowserComponent::Options {}.withOptionsFrom (slider));
        browser.setTransport (std::make_unique<PageDouble> (log));
        browser.setVisible (true);
        slider.setValue (0.5f);
    }

    // The relay outlives its browser, and this call must neither reach it nor add an event: the
    // log keeps just the 0.5.
    slider.setValue (0.75f);
    ASSERT_EQ (log->events.size(), 1u);
    EXPECT_EQ ((double) log->events[0].payload["value"], 0.5);
}

TEST (Relays, ValuesThatAreNotNumbersOrSwitchesLeaveTheParameterAsItWas)
{
    BoundControls controls ("filter", "bypass");
    auto* filter = controls.processor.parameters.getParameter ("filter");
    auto* bypass = controls.processor.parameters.getParameter ("bypass");
    const auto send = [&controls] (const char* relay, const juce::String& value)
    {
        // The value is pasted in as raw JSON, so a string has to bring its own quotes: "\"0.25\""
        // is text, while "0.5" is a number.
        controls.browser.handleMessageFromPage (pageMessage (relay, R"({"eventType":"valueChanged","value":)" + value + "}"));
    };

    // A valid value first, so that a rejected one that still moved the filter would show. 1e300 is
    // a number, but far beyond what a float can hold.
    send ("__juce__sliderfilter", "0.5");
    ASSERT_NEAR (filter->convertFrom0to1 (filter->getValue()), 0.5f, 1e-6f);

    for (auto* value : { "null", "\"abc\"", "\"0.25\"", "[1]", "{}", "true", "1e300" })
    {
        send ("__juce__sliderfilter", value);
        EXPECT_NEAR (filter->convertFrom0to1 (filter->getValue()), 0.5f, 1e-6f) << value;
    }

    // A switch takes a boolean, or 0 or 1.
    for (auto* value : { "{}", "[1]", "\"true\"", "\"abc\"", "null", "2", "0.5", "-1" })
    {
        send ("__juce__togglebypass", value);
        EXPECT_EQ (bypass->getValue(), 0.0f) << value;
    }

    // Ordered so that each entry flips the switch, starting from off: an ignored value would leave
    // the previous state and fail.
    const struct { const char* value; float expected; } switches[] = { { "true", 1.0f }, { "0", 0.0f }, { "1", 1.0f }, { "false", 0.0f } };

    for (const auto& s : switches)
    {
        send ("__juce__togglebypass", s.value);
        EXPECT_EQ (bypass->getValue(), s.expected) << s.value;
    }
}
