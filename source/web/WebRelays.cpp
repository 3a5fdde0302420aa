/*
 * Keeps sliders and toggles on the page in step with audio parameters. A relay is the page's end:
 * it registers itself in the browser's options, checks incoming events, stores the latest value
 * and tells its listeners. An attachment joins a relay to one parameter, so a change on the page
 * goes from relay to listener to parameter, and a parameter change goes through the relay's setter
 * to the page. The setters do not call the listeners, which stops a parameter change from coming
 * straight back as a page change. A relay must outlive both its attachments and the browsers built
 * from its options.
 */
#include "WebRelays.h"

#include <cmath>
#include <limits>
#include <optional>

namespace yw::web
{
namespace
{
    const juce::String eventTypeKey { "eventType" };
    const juce::String valueChanged { "valueChanged" };
    const juce::String propertiesChanged { "propertiesChanged" };

    // The returned value owns the object, and callers add further properties through
    // getDynamicObject().
    juce::var event (const juce::String& type)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty (eventTypeKey, type);
        return object.release();
    }

    // A slider's value from the page, when it is a number a float can hold. JUCE's conversion reads anything
    // else (null, text, a list, an object) as 0, which would move the parameter to wherever 0 lies.
    std::optional<float> sliderValue (const juce::var& value)
    {
        // A boolean is refused as well: true is not read as 1.
        if (! (value.isInt() || value.isInt64() || value.isDouble()))
            return std::nullopt;

        const auto number = (double) value;

        // The range is checked before the cast because converting a double beyond float's range is
        // undefined. 1e39, for example, is finite as a double but above float's maximum of about
        // 3.4e38.
        if (! std::isfinite (number) || std::abs (number) > std::numeric_limits<float>::max())
            return std::nullopt;

        return (float) number;
    }

    // A toggle's state from the page: a boolean, or the number 0 or 1. JUCE's conversion reads any object
    // as true, which would turn bypass on.
    std::optional<bool> toggleState (const juce::var& value)
    {
        if (value.isBool())
            return (bool) value;

        if (value.isInt() || value.isInt64() || value.isDouble())
        {
            const auto number = (double) value;

            // Other numbers are refused rather than rounded, so 0.5 or 2 leaves the toggle as it
            // was.
            if (number == 0.0 || number == 1.0)
                return number == 1.0;
        }

        return std::nullopt;
    }

    juce::var valueChangedEvent (const juce::var& value)
    {
        auto payload = event (valueChanged);
        payload.getDynamicObject()->setProperty ("value", value);
        return payload;
    }
}

//==============================================================================
WebRelay::WebRelay (const juce::String& nameIn, const juce::String& eventPrefix, const juce::String& initialisationKeyIn)
    : name (nameIn), eventId (eventPrefix + nameIn), initialisationKey (initialisationKeyIn)
{
}

void WebRelay::emitEvent (const juce::var& payload)
{
    // Without a browser the event is lost, which is harmless to the stored value: the page can ask
    // for the state later with "requestInitialUpdate".
    if (webView != nullptr)
        webView->emitEventIfBrowserIsVisible (eventId, payload);
}

WebBrowserComponent::Options WebRelay::buildOptions (const WebBrowserComponent::Options& initialOptions)
{
    // A slider relay named "gain" listens to "__juce__slidergain" and adds "gain" to the
    // "__juce__sliders" list, from which the page can learn that it exists. The listener keeps a
    // plain pointer to this relay inside the browser's options.
    return initialOptions.withNativeIntegrationEnabled()
                         .withEventListener (eventId, [this] (const juce::var& e) { handleEvent (e); })
                         .withInitialisationData (initialisationKey, name)
                         .withWebViewLifetimeListener (this);
}

void WebRelay::webViewDestructed (WebBrowserComponent* browser)
{
    // The comparison keeps the link when a different browser built from the same options goes
    // away.
    if (webView == browser)
        webView = nullptr;
}

//==============================================================================
WebSliderRelay::WebSliderRelay (juce::StringRef nameIn)
    : WebRelay (nameIn, "__juce__slider", "__juce__sliders")
{
}

void WebSliderRelay::setValue (float newValue)
{
    // Stored before sending, so the relay holds the current value even if no visible browser
    // receives the event.
    value = newValue;
    emitEvent (valueChangedEvent (value));
}

void WebSliderRelay::handleEvent (const juce::var& e)
{
    const auto type = e.getProperty (eventTypeKey, {}).toString();

    if (type == valueChanged)
    {
        // A refused value changes nothing and calls no listener, so the parameter stays where it
        // was.
        if (const auto newValue = sliderValue (e.getProperty ("value", {})))
        {
            // Must be set before the listeners run, because the attachment takes the new value
            // from the relay and not from the call.
            value = *newValue;
            listeners.call ([this] (Listener& l) { l.sliderValueChanged (this); });
        }
    }
    else if (type == "sliderDragStarted")
    {
        listeners.call ([this] (Listener& l) { l.sliderDragStarted (this); });
    }
    else if (type == "sliderDragEnded")
    {
        listeners.call ([this] (Listener& l) { l.sliderDragEnded (this); });
    }
    else if (type == "requestInitialUpdate")
    {
        listeners.call ([this] (Listener& l) { l.initialUpdateRequested (this); });
    }
}

//==============================================================================
WebToggleButtonRelay::WebToggleButtonRelay (juce::StringRef nameIn)
    : WebRelay (nameIn, "__juce__toggle", "__juce__toggles")
{
}

void WebToggleButtonRelay::setToggleState (bool newState)
{
    state = newState;
    emitEvent (valueChangedEvent (state));
}

void WebToggleButtonRelay::handleEvent (const juce::var& e)
{
    const auto type = e.getProperty (eventTypeKey, {}).toString();

    if (type == valueChanged)
    {
        if (const auto newState = toggleState (e.getProperty ("value", {})))
        {
            state = *newState;
            // Unlike the slider's listeners, these receive the state itself and need not ask the
            // relay for it.
            listeners.call ([this] (Listener& l) { l.toggleStateChanged (state); });
        }
    }
    else if (type == "requestInitialUpdate")
    {
        listeners.call ([] (Listener& l) { l.initialUpdateRequested(); });
    }
}

//==============================================================================
WebSliderParameterAttachment::WebSliderParameterAttachment (juce::RangedAudioParameter& parameterIn,
                                                            WebSliderRelay& relayIn,
                                                            juce::UndoManager* undoManager)
    : relay (relayIn),
      parameter (parameterIn),
      attachment (parameter, [this] (float newValue) { relay.setValue (newValue); }, undoManager)
{
    // Runs before the attachment starts listening, so the relay already holds the parameter's
    // value when the first page event can arrive.
    sendInitialUpdate();
    relay.addListener (this);
}

WebSliderParameterAttachment::~WebSliderParameterAttachment()
{
    // Done before the members are destroyed, so that a page event cannot reach an attachment that
    // is partly gone.
    relay.removeListener (this);
}

// Sends the range and the descriptions first and the value second, so the page knows the scale
// before it has to place the value on it. This also serves as the way to bring a page up to date
// after events were dropped.
void WebSliderParameterAttachment::sendInitialUpdate()
{
    const auto& range = parameter.getNormalisableRange();
    auto properties = event (propertiesChanged);
    auto* object = properties.getDynamicObject();
    object->setProperty ("start", range.start);
    object->setProperty ("end", range.end);
    object->setProperty ("skew", range.skew);
    object->setProperty ("name", parameter.getName (100));
    object->setProperty ("label", parameter.getLabel());
    object->setProperty ("numSteps", parameter.getNumSteps());
    object->setProperty ("interval", range.interval);
    object->setProperty ("parameterIndex", parameter.getParameterIndex());
    relay.emitEvent (properties);
    // Calls the attachment's callback with the parameter's current value, which goes through
    // relay.setValue() to the page. The value is in the parameter's own units: for a range of 20
    // to 20000 it is sent as 440, not as a fraction between 0 and 1.
    attachment.sendInitialUpdate();
}

void WebSliderParameterAttachment::sliderValueChanged (WebSliderRelay*)
{
    // This call neither opens nor closes a gesture, so it relies on one having been begun, and the
    // page's drag events mark where a gesture starts and ends.
    attachment.setValueAsPartOfGesture (relay.getValue());
}

//==============================================================================
WebToggleButtonParameterAttachment::WebToggleButtonParameterAttachment (juce::RangedAudioParameter& parameterIn,
                                                                        WebToggleButtonRelay& relayIn,
                                                                        juce::UndoManager* undoManager)
    : relay (relayIn),
      parameter (parameterIn),
      attachment (parameter, [this] (float newValue) { relay.setToggleState (newValue >= 0.5f); }, undoManager)
{
    // Same order as for the slider: the relay takes the parameter's state before page events are
    // heard.
    sendInitialUpdate();
    relay.addListener (this);
}

WebToggleButtonParameterAttachment::~WebToggleButtonParameterAttachment()
{
    relay.removeListener (this);
}

void WebToggleButtonParameterAttachment::sendInitialUpdate()
{
    auto properties = event (propertiesChanged);
    properties.getDynamicObject()->setProperty ("name", parameter.getName (100));
    properties.getDynamicObject()->setProperty ("parameterIndex", parameter.getParameterIndex());
    relay.emitEvent (properties);
    // The callback turns the parameter's number into a state at 0.5, so 1.0 reaches the page as
    // true and 0.0 as false.
    attachment.sendInitialUpdate();
}
}
